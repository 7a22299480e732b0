#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/FileReplacement.h"
#include "platform/NameBeside.h"

namespace {

constexpr const char* LockSuffix = ".lock";
// Short enough that a program let go of is followed at once as a person sees it, long enough
// that a wait costs nothing.
constexpr unsigned RetryPauseMs = 50;

int SystemOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

LockFileOpenCall OpenCall = SystemOpen;

}  // namespace

std::filesystem::path LockFileOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    const std::string name = file.filename().string();
    const std::size_t longest = LongestNameIn(folder);
    const std::size_t suffix = std::char_traits<char>::length(LockSuffix);
    return folder / (NameWithin(name, longest > suffix ? longest - suffix : 0) + LockSuffix);
}

void SetLockFileOpenCall(LockFileOpenCall call) { OpenCall = call ? call : SystemOpen; }

FileLock::FileLock(const std::filesystem::path& path, LockWait wait, const LockPatience& patience) {
    const std::filesystem::path file = FinalLinkTarget(path);
    // Only a file that can be replaced gets a lock file: none beside a folder or a device.
    struct stat status {};
    if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        LockError = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return;
    }
    const std::filesystem::path lockFile = LockFileOf(file);
    for (;;) {
        const int fd = OpenLockFile(lockFile);
        if (fd < 0) {
            LockError = errno;
            return;
        }
        if (!TakeLock(fd, wait, patience)) {
            close(fd);
            return;
        }
        // The program that held the lock before removes its lock file as it lets go: a lock
        // taken on a file that no longer has the lock file's name guards nothing, and another
        // program may hold the lock of the file there now. Then try again on that one.
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) != 0 ||
            (lstat(lockFile.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)) {
            Descriptor = fd;
            LockPath = lockFile;
            return;
        }
        close(fd);
    }
}

int FileLock::OpenLockFile(const std::filesystem::path& lockFile) {
    // Non-blocking, so that something odd in the lock file's place (a pipe) cannot hang the open.
    int fd = OpenCall(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    // A lock file that exists but is not ours to write still takes a lock. When there is none,
    // the reason is why it could not be made, not that it is missing.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int makeError = errno;
        fd = OpenCall(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
        if (fd < 0 && errno == ENOENT)
            errno = makeError;
    }
    return fd;
}

bool FileLock::TakeLock(int fd, LockWait wait, const LockPatience& patience) {
    // Never a blocking flock: a signal that asks the program to stop must end the wait, and one
    // that comes just before a blocking call would be missed.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || wait == LockWait::Refuse) {
            LockError = error;
            return false;
        }
        if (!ToldHeld && patience.FoundHeld)
            patience.FoundHeld();
        ToldHeld = true;
        (patience.Pauses ? *patience.Pauses : RealTimeClock()).SleepMs(RetryPauseMs);
        if (patience.GiveUp && patience.GiveUp()) {
            LockError = ECANCELED;
            return false;
        }
    }
    return true;
}

FileLock::~FileLock() {
    if (Descriptor < 0)
        return;
    // No empty lock file is left beside the user's file. It goes while the lock is still held,
    // so that no program can hold a lock on it afterwards unknowing: one that opened it meanwhile
    // finds, once it has the lock, that the name is no longer this file's, and makes a new one. A
    // lock file that may not be removed here (a read-only file system) stays.
    unlink(LockPath.c_str());
    // Closing the only descriptor of the lock file releases the lock.
    close(Descriptor);
}
