#pragma once
// The "USBasp (simulated)" port: a USBasp, running the firmware model of 2011, whose pins reach
// the Simulator's chip for the selected device (sim/SimulatorPort), for trying the USBasp in the
// window without hardware. Its transfers take the time a USBasp's would, on the clock given.
#include <map>
#include <memory>
#include <string>

#include "device/DeviceParams.h"
#include "sim/SimulatedUsbBus.h"
#include "usb/UsbCalls.h"

class Clock;
class SimulatorPort;
class VirtualTarget;

inline constexpr const char* SimulatedUsbAspPortName = "USBasp (simulated)";
// The port name the USBasp channel is given on it: the one USBasp there is.
inline constexpr const char* SimulatedUsbAspChannelPort = "usb";

class SimulatedUsbAspPort {
public:
    // chips: the Simulator's chips, whose memories last as long as it does; clock: the clock the
    // chips run on (the program clock).
    SimulatedUsbAspPort(SimulatorPort& chips, Clock& clock);
    ~SimulatedUsbAspPort();

    // The USB calls of the simulated USBasp, its pins on the Simulator's chip for this device.
    // Each chip has a USBasp of its own, kept as long as the port, so that calls made for one
    // device stay good when another is selected.
    UsbCallsFactory CallsFor(const std::string& deviceName, const TDeviceParams& params);
    // The firmware of the USBasp last handed out (nullptr before).
    UsbAspFirmware* Firmware() { return LastUsed; }

private:
    SimulatorPort& Chips;
    Clock& ChipClock;
    std::map<const VirtualTarget*, std::unique_ptr<SimulatedUsbBus>> Buses;
    UsbAspFirmware* LastUsed = nullptr;
};
