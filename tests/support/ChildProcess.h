#pragma once
// Work run in a forked child process: a second program on the same files (two writers, a lock
// held elsewhere), or a program whose disk is full. The child runs only the given work and
// ends with its result; nothing of the test framework runs there.
#include <sys/types.h>

#include <cstdint>
#include <functional>

// Starts work in a child; WaitChild gives its result.
pid_t StartChild(const std::function<int()>& work);
// work's result (0..255), or -1 when the child did not end normally.
int WaitChild(pid_t child);
int RunInChild(const std::function<int()>& work);
// Runs work in a child whose files may not grow beyond limitBytes (RLIMIT_FSIZE, with SIGXFSZ
// ignored): a write past the limit fails (EFBIG) as it does on a full disk, with no root rights
// and no file system of its own needed.
int RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work);
