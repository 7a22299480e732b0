#pragma once
// Another program that holds a file's lock: a child process takes it, and lets go when told
// to or when the holder goes. The child's descriptors are its own, so the lock is held
// elsewhere as far as this process is concerned.
#include <sys/types.h>

#include <filesystem>

class LockHolder {
public:
    // Returns once the child holds the lock (Holding), or could not take it. Programs this
    // process starts meanwhile do not keep the child holding it.
    explicit LockHolder(const std::filesystem::path& file);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Holding() const { return Taken; }
    // Lets go of the lock and waits for the child to end.
    void Release();
    // The child's result once released: 0 when it held the lock until told to let go.
    int Result() const { return ChildResult; }

private:
    pid_t Child = -1;
    int ReleasePipe = -1;
    bool Taken = false;
    int ChildResult = -1;
};
