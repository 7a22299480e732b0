#pragma once
// An exclusive advisory lock that serialises the programs that read, change and write back one
// file. The lock is taken on a lock file beside the file ("<name>.lock", beside the file a
// symbolic link finally names), not on the file itself: the file is replaced by a rename on
// every write, and a lock held on the old file would guard a file that is no longer the one of
// that name. The lock file is never replaced and may be locked before the file exists. The
// system drops the lock when the process ends, however it ends, so a crash leaves none behind;
// the empty lock file stays.
//
// A name too long to take ".lock" within the file system's limit gets a lock file named by its
// start and a hash of the whole name (see platform/NameBeside.h).
#include <sys/types.h>

#include <filesystem>
#include <functional>

class Clock;

// Whether a program that finds the lock held waits for it or is refused at once.
enum class LockWait { Wait, Refuse };

// How a program waits for a lock another program holds: it tries again after a short pause
// until the lock is free or it gives up.
struct LockPatience {
    // Called once, when the lock is first found held: a front end says what it waits for.
    std::function<void()> FoundHeld;
    // Asked after each pause; true ends the wait without the lock (ECANCELED).
    std::function<bool()> GiveUp;
    // The clock the pauses pass on; the real time clock when none is given, since the other
    // program lets go in real time even while the program clock is a simulated one.
    Clock* Pauses = nullptr;
};

class FileLock {
public:
    // Waits until no other program holds the lock of path, then holds it; with LockWait::Refuse
    // a lock held elsewhere is not waited for (EWOULDBLOCK). A path that names a folder or a
    // device gets no lock (EISDIR, EINVAL): it is no file to replace. A lock file that cannot be
    // made gives the reason it could not (EROFS on a read-only file system, EACCES).
    explicit FileLock(const std::filesystem::path& path, LockWait wait = LockWait::Wait,
                      const LockPatience& patience = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return Descriptor >= 0; }
    // Why the lock is not held (an errno value); 0 while it is.
    int Error() const { return LockError; }

private:
    // The lock file opened (or made), or -1 with errno set.
    static int OpenLockFile(const std::filesystem::path& lockFile);
    // Takes the lock on fd, waiting as asked; false with LockError set when it is not taken.
    bool TakeLock(int fd, LockWait wait, const LockPatience& patience);

    int Descriptor = -1;
    int LockError = 0;
    std::filesystem::path LockPath;
    // A held lock was told (LockPatience::FoundHeld), once however often the lock file is met anew.
    bool ToldHeld = false;
};

// The lock file that guards file (a file that is no symbolic link).
std::filesystem::path LockFileOf(const std::filesystem::path& file);

// The open(2) the lock file is opened with; tests put in one that fails as a read-only file
// system does. nullptr puts the system's back.
using LockFileOpenCall = int (*)(const char* path, int flags, mode_t mode);
void SetLockFileOpenCall(LockFileOpenCall call);
