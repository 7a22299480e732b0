#include "chip/SimulatedProgrammers.h"

#include "device/DeviceCatalogue.h"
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

std::string SimulatedProgrammers::UpdiPartForDetection(const DeviceCatalogue& devices, const std::string& selected) {
    if (const CatalogueDevice* device = devices.Find(selected);
        device != nullptr && device->Record.Interface == ProgrammingInterface::Updi)
        return device->Record.Name;
    const CatalogueDevice* first = devices.FirstOf(ProgrammingInterface::Updi);
    return first != nullptr ? first->Record.Name : std::string();
}
