#include "sim/SimStateKeeper.h"

#include <cerrno>
#include <cstring>

#include "platform/FileRead.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

StateFileRefusal RefusalFor(const FileReadResult& read) {
    return {FileReadProblemText(read.Problem), read.Error != 0 ? std::strerror(read.Error) : ""};
}

}  // namespace

SimStateKeeper::SimStateKeeper(SimulatorPort& port) : Port(port) {}

std::optional<StateFileRefusal> SimStateKeeper::Open(const std::filesystem::path& file, LockWait wait,
                                                     const LockPatience& patience) {
    // A folder or a device in the file's place is refused before a lock file is made beside it.
    const FileReadResult place = CheckFileReadable(file);
    if (place.Problem == FileReadProblem::Folder || place.Problem == FileReadProblem::NotRegularFile)
        return RefusalFor(place);
    StateLock.emplace(file, wait, patience);
    ReadOnly = false;
    if (!StateLock->Held()) {
        const int error = StateLock->Error();
        StateLock.reset();
        if (error == EWOULDBLOCK)
            return StateFileRefusal{StateFileInUseMessage, ""};
        if (error == ECANCELED)
            return StateFileRefusal{StateFileNotLockedMessage, "", true};
        // A new chip would have to be written; an existing one can still be read.
        const bool unwritablePlace = error == EROFS || error == EACCES;
        if (!unwritablePlace || place.Problem != FileReadProblem::None)
            return StateFileRefusal{StateFileNotLockedMessage, std::strerror(error)};
        ReadOnly = true;
    }

    // Read under the lock: what another program wrote before it let go is what this one starts
    // from.
    const FileReadResult read = ReadWholeFile(file);
    std::optional<StateFileRefusal> refusal;
    if (read.Problem != FileReadProblem::None && read.Problem != FileReadProblem::Missing)
        refusal = RefusalFor(read);
    else if (read.Problem == FileReadProblem::None && !Port.LoadStateText(read.Bytes))
        refusal = StateFileRefusal{NotAStateFileMessage, ""};
    if (refusal) {
        StateLock.reset();
        ReadOnly = false;
        return refusal;
    }
    Port.HoldOneChip();
    StateFile = file;
    FileHoldsChip = read.Problem == FileReadProblem::None;
    StartedNew = read.Problem == FileReadProblem::Missing;
    WritesInFile = 0;  // a loaded chip is new, its counters at zero
    return std::nullopt;
}

bool SimStateKeeper::SaveIfChanged() {
    const VirtualTarget* chip = Port.KeptChip();
    if (!IsOpen() || !chip)
        return true;
    const std::uint64_t writes = chip->Counters().Writes;
    if (FileHoldsChip && writes == WritesInFile)
        return true;
    if (ReadOnly)
        return false;
    if (!Port.SaveState(StateFile))
        return false;
    FileHoldsChip = true;
    WritesInFile = writes;
    return true;
}
