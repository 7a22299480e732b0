#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

namespace {

// Linux gives up after 40 links as well.
constexpr int MaxLinkHops = 40;
// Names are made of the process id, a counter and random bits; a clash with a file someone
// left behind only costs another try.
constexpr int TemporaryNameTries = 100;

std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    const std::string name = "." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter++) + "." + std::to_string(random() & 0xFFFFFF) + ".tmp";
    return target.parent_path() / name;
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

// The rename is on the disk only once the folder's entry is; a folder that cannot be synced
// (some file systems refuse) still holds the new file.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

}  // namespace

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
