#pragma once
// The "Arduino as ISP (simulated)" port: an Arduino running the ISP sketch with a virtual chip
// on its pins, for users without the hardware and for tests of everything above the byte
// stream. One board per device, as the Simulator's line has one chip per device: the catalogue
// chip whose name matches the device, or one modelled on its record; each board and its chip
// last as long as the port.
#include <map>
#include <memory>
#include <string>

#include "device/DeviceParams.h"
#include "serial/ByteStreamFactory.h"
#include "sim/ArduinoIspSketch.h"

class Clock;

inline constexpr const char* ArduinoIspSimulatorPortName = "Arduino as ISP (simulated)";

class SimulatedArduinoIsp {
public:
    // clock: the clock the boards run on, which the sessions on this port must use too.
    explicit SimulatedArduinoIsp(Clock& clock, ArduinoBoardSetup setup = {});
    ~SimulatedArduinoIsp();

    // The board for this device, made on first use.
    ArduinoIspSketch& BoardFor(const std::string& deviceName, const TDeviceParams& params);

    // Streams for the programmers of sessions with this device: each a handle on the device's
    // board (so the board outlives a session), made on the port's clock whatever clock is given.
    ByteStreamFactory StreamsFor(const std::string& deviceName, const TDeviceParams& params);

private:
    Clock& BoardClock;
    ArduinoBoardSetup Setup;
    std::map<std::string, std::unique_ptr<ArduinoIspSketch>> Boards;  // by lower-cased name
};
