#pragma once
// The median wall time of several runs of a piece of work: steadier than one run or the mean
// while other programs share the machine.
#include <algorithm>
#include <chrono>
#include <vector>

template <class Work>
double MedianMilliseconds(int runs, Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
