#pragma once
// An exclusive advisory lock that serialises the programs that read, change and write back one
// file. The lock is taken on a lock file beside the file ("<name>.lock", beside the file a
// symbolic link finally names), not on the file itself: the file is replaced by a rename on
// every write, and a lock held on the old file would guard a file that is no longer the one of
// that name. The lock file is never replaced and may be locked before the file exists. The
// system drops the lock when the process ends, however it ends, so a crash leaves none behind;
// the empty lock file stays.
#include <filesystem>

// Whether a program that finds the lock held waits for it or is refused at once.
enum class LockWait { Wait, Refuse };

class FileLock {
public:
    // Waits until no other program holds the lock of path, then holds it; with LockWait::Refuse
    // a lock held elsewhere is not waited for (EWOULDBLOCK). A path that names a folder or a
    // device gets no lock (EISDIR, EINVAL): it is no file to replace.
    explicit FileLock(const std::filesystem::path& path, LockWait wait = LockWait::Wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return Descriptor >= 0; }
    // Why the lock is not held (an errno value); 0 while it is.
    int Error() const { return LockError; }

private:
    int Descriptor = -1;
    int LockError = 0;
};
