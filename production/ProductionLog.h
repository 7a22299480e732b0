#pragma once
// The log file of a production run (production/ProductionLogLine.h gives its lines): appended to,
// never rewritten, so that what was logged stays whatever happens later.
//
// A file that is new (missing or empty) gets the header line first. Each entry is one write()
// of its whole line on a descriptor opened with O_APPEND, then an fsync: a line is in the file
// whole or not at all, lines of several threads and programs never mix, and a line logged is on
// the disk before the next chip starts. A last line left without its line end (a full disk
// cut it) is ended before the first new line, so that later lines stay readable.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "platform/FileLock.h"
#include "production/ProductionLogLine.h"
#include "production/ProductionProblem.h"

inline constexpr const char* ProductionLogNotOpenedMessage = "The log file cannot be opened";
inline constexpr const char* ProductionLogNotWrittenMessage = "The log file cannot be written";

// The serial numbers that lines of the log file give as passed: a chip still in its socket
// from an earlier run that holds one of them was finished then. A line that cannot be read as
// CSV is left out; a file that cannot be read gives none.
std::set<std::uint64_t> PassedSerialNumbers(const std::filesystem::path& file);

class ProductionLog {
public:
    ProductionLog() = default;
    ~ProductionLog();
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;

    // Opens file for appending (created when missing); a folder, a device or a pipe in its place
    // is refused. The header is written under the file's lock (platform/FileLock.h), so that of
    // two programs that start a new log at once only one writes it. A lock that another program
    // holds is waited for as patience says, or not at all with LockWait::Refuse (the problem's
    // Lock says which).
    std::optional<ProductionProblem> Open(const std::filesystem::path& file, const LockPatience& patience = {},
                                          LockWait wait = LockWait::Wait);
    bool IsOpen() const;
    const std::filesystem::path& File() const { return LogFile; }

    // Appends the entry's line and syncs it; safe to call from several threads at once.
    std::optional<ProductionProblem> Append(const ProductionLogEntry& entry);

    void Close();

private:
    std::optional<ProductionProblem> Problem(const char* message, const char* reason, int error) const;

    mutable std::mutex Turn;
    std::filesystem::path LogFile;
    int Descriptor = -1;
};
