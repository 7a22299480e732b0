#pragma once
// Processor time the calling thread has used (user and system), in seconds: unlike wall time,
// it does not grow while the thread waits for a disk, sleeps, or waits for a core that other
// threads or programs hold.
#include <ctime>

inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
