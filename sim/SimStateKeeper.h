#pragma once
// A simulator port's chip kept in a state file for as long as a program uses it (one run of
// pelorix-cli, or the window from start to exit): the file's lock is held all that time, so that
// two programs on one file take turns rather than lose each other's changes; the chip is loaded
// from the file (a missing file means a new chip, made for the device used first) and written
// back whenever it changed. The port then holds that one chip whatever device is selected.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileLock.h"

class SimulatorPort;

// Why a state file cannot be used: Reason is an English text to translate, Detail the system's
// own words where it gave some.
struct StateFileRefusal {
    const char* Reason;
    std::string Detail;
    // The wait for another program's lock was given up (the user asked to stop).
    bool WaitGivenUp = false;
};

inline constexpr const char* NotAStateFileMessage = "not a simulator state file";
inline constexpr const char* StateFileNotLockedMessage = "the simulator state file cannot be locked";
inline constexpr const char* StateFileInUseMessage = "another program is using this state file";
inline constexpr const char* StateFileNotWrittenMessage = "the simulator state cannot be written";

class SimStateKeeper {
public:
    explicit SimStateKeeper(SimulatorPort& port);
    SimStateKeeper(const SimStateKeeper&) = delete;
    SimStateKeeper& operator=(const SimStateKeeper&) = delete;

    // Takes file's lock (waiting for another program to let go as patience says, or refused at
    // once while one holds it) and loads the chip kept there. A refused file leaves the port as
    // it was and holds no lock.
    // Where no lock file can be made (a read-only file system, a folder not ours to write) an
    // existing file is used without the lock: no program can write a file there either, as a
    // write's temporary file goes beside it, so the chip is only read. Such a file is never
    // written back (SaveIfChanged fails).
    std::optional<StateFileRefusal> Open(const std::filesystem::path& file, LockWait wait,
                                         const LockPatience& patience = {});
    bool IsOpen() const { return !StateFile.empty(); }
    // True when the file did not exist when it was opened: its chip is made by this program.
    bool OpenedMissing() const { return IsOpen() && StartedNew; }
    const std::filesystem::path& File() const { return StateFile; }

    // Writes the chip to the file when the file does not hold it as it is: a new chip once it
    // was used, read or written; a kept chip after something wrote to it (a command that only
    // read it leaves the file as it was). True when there was nothing to write or it was
    // written; false when the write failed (tried again at the next call).
    bool SaveIfChanged();

private:
    SimulatorPort& Port;
    std::filesystem::path StateFile;
    std::optional<FileLock> StateLock;
    bool ReadOnly = false;  // used without its lock: the place cannot be written
    bool StartedNew = false;  // the file was missing when opened
    bool FileHoldsChip = false;   // the file holds the chip as it was after WritesInFile writes
    std::uint64_t WritesInFile = 0;
};
