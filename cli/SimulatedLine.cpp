#include "cli/SimulatedLine.h"

#include <cstring>

#include "link/SerialLine.h"
#include "platform/FileRead.h"
#include "sim/VirtualTarget.h"

namespace {

constexpr const char* NotAStateFileMessage = "not a simulator state file";
constexpr const char* StateFileNotLockedMessage = "the simulator state file cannot be locked";

StateFileRefusal RefusalFor(const FileReadResult& read) {
    return {FileReadProblemText(read.Problem), read.Error != 0 ? std::strerror(read.Error) : ""};
}

}  // namespace

SimulatedLine::SimulatedLine() : Port(ChipClock) {
    SetProgramClock(&ChipClock);
}

SimulatedLine::~SimulatedLine() {
    SerialLine.SetBackendResolver(nullptr);
    SetProgramClock(nullptr);
}

std::optional<StateFileRefusal> SimulatedLine::OpenStateFile(const std::filesystem::path& file) {
    // A folder or a device in the file's place is refused before a lock file is made beside it.
    const FileReadResult place = CheckFileReadable(file);
    if (place.Problem == FileReadProblem::Folder || place.Problem == FileReadProblem::NotRegularFile)
        return RefusalFor(place);
    StateLock.emplace(file);
    if (!StateLock->Held())
        return StateFileRefusal{StateFileNotLockedMessage, std::strerror(StateLock->Error())};

    // Read under the lock: what another run wrote before it let go is what this run starts from.
    const FileReadResult read = ReadWholeFile(file);
    if (read.Problem != FileReadProblem::None && read.Problem != FileReadProblem::Missing)
        return RefusalFor(read);
    if (read.Problem == FileReadProblem::None && !Port.LoadStateText(read.Bytes))
        return StateFileRefusal{NotAStateFileMessage, ""};
    StateFile = file;
    NewChip = read.Problem == FileReadProblem::Missing;
    return std::nullopt;
}

bool SimulatedLine::SaveStateFile() {
    // A new chip is kept from its first run on, read or written; a kept chip only when the run
    // wrote to it.
    if (StateFile.empty() || !Chip || (!NewChip && Chip->Counters().Writes == 0))
        return true;
    return Port.SaveState(StateFile);
}

void SimulatedLine::Attach(const std::string& deviceName, const TDeviceParams& params) {
    // The chip is made now, from the device as selected, so that what a command later does to
    // DeviceParams cannot change the chip it talks to.
    Chip = &Port.TargetFor(deviceName, params);
    LineBackend* chip = Chip;
    SerialLine.SetBackendResolver([chip](const std::string& portName) -> LineBackend* {
        return portName == SimulatorPortName ? chip : nullptr;
    });
}
