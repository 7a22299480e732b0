#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileReplacement.h"

FileLock::FileLock(const std::filesystem::path& path, LockWait wait) {
    const std::filesystem::path file = FinalLinkTarget(path);
    // Only a file that can be replaced gets a lock file: none beside a folder or a device.
    struct stat status {};
    if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        LockError = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return;
    }
    std::filesystem::path lockFile = file;
    lockFile += ".lock";
    // Non-blocking, so that something odd in the lock file's place (a pipe) cannot hang the open.
    int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    // A lock file that exists but is not ours to write still takes a lock.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        LockError = errno;
        return;
    }
    const int operation = wait == LockWait::Wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            LockError = errno;
            close(fd);
            return;
        }
    }
    Descriptor = fd;
}

FileLock::~FileLock() {
    // Closing the only descriptor of the lock file releases the lock.
    if (Descriptor >= 0)
        close(Descriptor);
}
