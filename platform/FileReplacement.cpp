#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/NameBeside.h"

namespace {

// Linux gives up after 40 links as well.
constexpr int MaxLinkHops = 40;
// Names are made of the process id, a counter and random bits; a clash with a file someone
// left behind only costs another try.
constexpr int TemporaryNameTries = 100;
// What a temporary name adds to the target's: the leading dot and ".PID.COUNTER.RANDOM.tmp",
// each number at its longest.
constexpr std::size_t TemporaryNameExtra = 1 + 1 + 10 + 1 + 10 + 1 + 8 + 4;
constexpr const char* TemporarySuffix = ".tmp";

// The part of a temporary name that names its target: the target's own name, or a shorter one
// made from it where the whole temporary name would not fit the folder's limit.
std::string TemporaryStem(const std::filesystem::path& target) {
    const std::size_t longest = LongestNameIn(target.parent_path());
    return NameWithin(target.filename().string(), longest > TemporaryNameExtra ? longest - TemporaryNameExtra : 0);
}

std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    const std::string name = "." + TemporaryStem(target) + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter++) + "." + std::to_string(random() & 0xFFFFFF) + TemporarySuffix;
    return target.parent_path() / name;
}

// Reads a run of decimal digits ending at a dot, from text at position; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& position, unsigned long long& value) {
    const std::size_t start = position;
    value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && position - start < 19)
        value = value * 10 + static_cast<unsigned>(text[position++] - '0');
    return position > start && position < text.size() && text[position] == '.';
}

// The process id in name when name is one of our temporary names for the target of stem.
std::optional<pid_t> TemporaryOwner(const std::string& name, const std::string& stem) {
    const std::string start = "." + stem + ".";
    if (!name.starts_with(start) || !name.ends_with(TemporarySuffix))
        return std::nullopt;
    std::size_t position = start.size();
    unsigned long long pid = 0, number = 0;
    if (!ReadNumber(name, position, pid) || !ReadNumber(name, ++position, number) ||
        !ReadNumber(name, ++position, number) || name.compare(position, std::string::npos, TemporarySuffix) != 0)
        return std::nullopt;
    if (pid == 0 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A write cut short by a kill (during the sync, say) leaves its temporary file beside the
// target; the next write to the target removes it. Only a file whose process is gone: a live
// one (this one, another, or one the system will not say about) may be writing it now.
void RemoveLeftTemporaries(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string stem = TemporaryStem(target);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::optional<pid_t> owner = TemporaryOwner(name, stem);
        if (!owner || *owner == getpid() || kill(*owner, 0) == 0 || errno != ESRCH)
            continue;
        unlink(entries->path().c_str());
    }
}

// Creates a temporary file of our own beside target. New files get the mode 0666 less the
// umask, as any file the program creates.
int CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        temporary = TemporaryNameBeside(target);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

// The rename is on the disk only once the folder's entry is; a folder that cannot be synced
// (some file systems refuse) still holds the new file.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

std::filesystem::path FinalLinkTarget(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error)
            return current;
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return path;
}

FileReplaceResult ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path file = FinalLinkTarget(target);

    struct stat existing {};
    const bool exists = stat(file.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return {errno};
    if (exists && S_ISDIR(existing.st_mode))
        return {EISDIR};
    // A device or a pipe is never replaced by a file of ours.
    if (exists && !S_ISREG(existing.st_mode))
        return {EINVAL};
    // A file the user has made read-only stays so.
    if (exists && access(file.c_str(), W_OK) != 0)
        return {errno};

    RemoveLeftTemporaries(file);
    std::filesystem::path temporary;
    const int fd = CreateTemporaryBeside(file, temporary);
    if (fd < 0)
        return {errno};
    auto fail = [&](int error) {
        if (fd >= 0)
            close(fd);
        unlink(temporary.c_str());
        return FileReplaceResult{error};
    };

    if (exists) {
        // Owner first: a change of owner clears the set-id bits that the mode then restores.
        // Only root or a member of the group may change them; otherwise the new file is ours.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
            return fail(errno);
        if (fchmod(fd, existing.st_mode & 07777) != 0)
            return fail(errno);
    }
    if (!WriteAll(fd, bytes) || fsync(fd) != 0)
        return fail(errno);
    const int closed = close(fd);
    if (closed != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return {error};
    }
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return {error};
    }
    SyncFolder(file.parent_path());
    return {};
}
