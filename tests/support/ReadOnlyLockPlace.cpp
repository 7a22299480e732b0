#include "tests/support/ReadOnlyLockPlace.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/FileLock.h"

namespace {

int ReadOnlyFileSystemOpen(const char* path, int flags, mode_t mode) {
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0) {
        errno = EROFS;
        return -1;
    }
    return open(path, flags, mode);
}

}  // namespace

ReadOnlyLockPlace::ReadOnlyLockPlace() { SetLockFileOpenCall(ReadOnlyFileSystemOpen); }

ReadOnlyLockPlace::~ReadOnlyLockPlace() { SetLockFileOpenCall(nullptr); }
