#include "chip/SimulatedProgrammers.h"

#include "platform/AsciiCase.h"
#include "sim/SimulatedArduinoIsp.h"
#include "sim/SimulatedUsbAspPort.h"
#include "sim/UpdiSimulatorPort.h"

SimulatedProgrammers::SimulatedProgrammers(SimulatorPort& chips, Clock& clock)
    : Time(clock), UsbAspPort(std::make_unique<SimulatedUsbAspPort>(chips, clock)),
      ArduinoPort(std::make_unique<SimulatedArduinoIsp>(clock)), UpdiPort(std::make_unique<UpdiSimulatorPort>(clock)) {}

SimulatedProgrammers::~SimulatedProgrammers() = default;

std::vector<std::string> SimulatedProgrammers::PortNames() {
    return {SimulatedUsbAspPortName, ArduinoIspSimulatorPortName, SerialUpdiSimulatedPortName,
            SerialUpdiSimulatedNoChipPortName};
}

bool SimulatedProgrammers::IsSimulatedPort(const std::string& portName) {
    for (const std::string& name : PortNames())
        if (SameIgnoringAsciiCase(name, portName)) return true;
    return false;
}
