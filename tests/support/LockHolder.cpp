#include "tests/support/LockHolder.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileLock.h"
#include "tests/support/ChildProcess.h"

LockHolder::LockHolder(const std::filesystem::path& file) {
    int taken[2], release[2];
    if (pipe2(taken, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(taken[0]);
        close(taken[1]);
        return;
    }
    Child = StartChild([&] {
        close(taken[0]);
        close(release[1]);
        const FileLock lock(file);
        if (!lock.Held()) return 1;
        if (write(taken[1], "t", 1) != 1) return 2;
        // Held until told, or until the test process is gone and the pipe with it.
        char byte = 0;
        (void)!read(release[0], &byte, 1);
        return 0;
    });
    close(taken[1]);
    close(release[0]);
    char byte = 0;
    Taken = read(taken[0], &byte, 1) == 1;
    close(taken[0]);
    ReleasePipe = release[1];
}

LockHolder::~LockHolder() { Release(); }

void LockHolder::Release() {
    if (ReleasePipe >= 0) close(ReleasePipe);
    ReleasePipe = -1;
    if (Child > 0) ChildResult = WaitChild(Child);
    Child = -1;
}
