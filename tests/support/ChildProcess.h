#pragma once
// Work run in a forked child process: a second program on the same files (two writers, a lock
// held elsewhere). The child runs only the given work and ends with its result; nothing of the
// test framework runs there.
#include <sys/types.h>

#include <functional>

// Starts work in a child; WaitChild gives its result.
pid_t StartChild(const std::function<int()>& work);
// work's result (0..255), or -1 when the child did not end normally.
int WaitChild(pid_t child);
int RunInChild(const std::function<int()>& work);
