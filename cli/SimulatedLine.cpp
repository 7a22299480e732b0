#include "cli/SimulatedLine.h"

#include "sim/VirtualTarget.h"

SimulatedLine::SimulatedLine() : Port(ChipClock) {
    SetProgramClock(&ChipClock);
}

SimulatedLine::~SimulatedLine() { SetProgramClock(nullptr); }

std::optional<StateFileRefusal> SimulatedLine::OpenStateFile(const std::filesystem::path& file,
                                                             const LockPatience& patience) {
    return StateFile.Open(file, LockWait::Wait, patience);
}

bool SimulatedLine::SaveStateFile() { return StateFile.SaveIfChanged(); }

std::function<LineBackend*(const std::string&)> SimulatedLine::Attach(const std::string& portName,
                                                                      const std::string& deviceName,
                                                                      const TDeviceParams& params) {
    // The chip is made now, from the device as selected, so that what a command later does to
    // DeviceParams cannot change the chip it talks to.
    LineBackend* chip = portName == SimulatorNoChipPortName ? &Port.EmptySocket() : &Port.TargetFor(deviceName, params);
    return [chip, portName](const std::string& name) -> LineBackend* { return name == portName ? chip : nullptr; };
}
