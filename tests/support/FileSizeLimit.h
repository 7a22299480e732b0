#pragma once
// A disk that fills up, without root rights or a file system of its own: a file-size limit
// (RLIMIT_FSIZE) with SIGXFSZ ignored, so that a write past the limit fails with EFBIG as it
// fails with ENOSPC on a full disk.
#include <sys/resource.h>

#include <cstdint>
#include <functional>

// The limit for this process while the object lives (for a test that cannot fork: a window).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::uint64_t limitBytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit Saved{};
    void (*SavedHandler)(int) = nullptr;
};

// Runs work in a forked child under the limit; work's result (0..255), or -1 when the child did
// not end normally, 124 when the limit could not be set.
int RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work);
