#pragma once
// The Simulator's programmers beyond the bit-bang line, for trying them without hardware and for
// tests: "USBasp (simulated)" (the firmware's model, its pins on the Simulator's chip of the
// device), "Arduino as ISP (simulated)" (a board running the sketch's model, with a chip of its
// own), "SerialUPDI (simulated)" and its empty-socket twin (a virtual UPDI chip). Each chip lasts
// as long as this object; every programmer opened on one of the ports reaches the same chip.
#include <memory>
#include <string>
#include <vector>

class Clock;
class DeviceCatalogue;
class SimulatorPort;
class SimulatedArduinoIsp;
class SimulatedUsbAspPort;
class UpdiSimulatorPort;

class SimulatedProgrammers {
public:
    // chips: the Simulator's chips, which the simulated USBasp's pins reach; clock: the clock the
    // simulated programmers and chips run on, which their sessions must run on too.
    SimulatedProgrammers(SimulatorPort& chips, Clock& clock);
    ~SimulatedProgrammers();

    // The ports, as the port lists offer them.
    static std::vector<std::string> PortNames();
    static bool IsSimulatedPort(const std::string& portName);
    // The part the simulated SerialUPDI socket holds for a detection that starts from the device
    // selected: that device where it is a UPDI part, else the first UPDI part of the list, as
    // the Simulator holds the first device; empty where the list has none.
    static std::string UpdiPartForDetection(const DeviceCatalogue& devices, const std::string& selected);

    SimulatedUsbAspPort& UsbAsp() { return *UsbAspPort; }
    SimulatedArduinoIsp& Arduino() { return *ArduinoPort; }
    UpdiSimulatorPort& Updi() { return *UpdiPort; }
    Clock& ChipClock() const { return Time; }

private:
    Clock& Time;
    std::unique_ptr<SimulatedUsbAspPort> UsbAspPort;
    std::unique_ptr<SimulatedArduinoIsp> ArduinoPort;
    std::unique_ptr<UpdiSimulatorPort> UpdiPort;
};
