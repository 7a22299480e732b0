#include "sim/SimChipFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileRead.h"

namespace {

std::optional<SimFileStamp> StampOf(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return SimFileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec,
                        static_cast<std::int64_t>(status.st_size)};
}

std::optional<SimFileStamp> StampOf(const std::filesystem::path& file)
{
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? StampOf(status) : std::nullopt;
}

// The whole file read through fd, from its start.
bool ReadAll(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

SimChipFile::SimChipFile(std::filesystem::path file) : File(std::move(file)) {}

SimChipFile::~SimChipFile() { Hold(-1); }

void SimChipFile::Hold(int fd)
{
    if (HeldFile >= 0)
        close(HeldFile);
    HeldFile = fd;
    struct stat status {};
    Loaded = fd >= 0 && fstat(fd, &status) == 0 ? StampOf(status) : std::nullopt;
}

bool SimChipFile::Changed() const { return StampOf(File) != Loaded; }

SimChipFile::Taken SimChipFile::Take()
{
    Taken taken;
    const std::optional<SimFileStamp> stamp = StampOf(File);
    Hold(-1);
    if (!stamp)
        return taken;
    // Read through the descriptor that is then held: the stamp is of the file read.
    FileReadResult refusal;
    const int fd = OpenFileForReading(File, MaxDataFileBytes, refusal);
    std::string bytes;
    const bool read = fd >= 0 && ReadAll(fd, bytes);
    Hold(fd);
    if (read)
        taken.Bytes = std::move(bytes);
    else
        taken.Refused = refusal.Problem != FileReadProblem::Missing;
    if (!Loaded)
        Loaded = stamp;  // not opened: not looked at again until it changes
    return taken;
}

bool SimChipFile::WriteBack(const std::function<bool(const std::filesystem::path&)>& write)
{
    if (Changed() || !write(File))
        return false;
    FileReadResult refusal;
    Hold(OpenFileForReading(File, MaxDataFileBytes, refusal));
    return true;
}
