#pragma once
// A program clock for tests and benchmarks that run several adapters at once, each on a thread
// and a virtual clock of its own: whatever reads the program clock (the FTDI backend times its pin
// rate on it) gets the clock of the thread it runs on, or the system clock on a thread that has
// none. Install it with SetProgramClock before the threads start.
#include <cstdint>

#include "platform/Clock.h"

class ThreadClocks final : public Clock {
public:
    // The calling thread's clock from now on (not owned); nullptr gives it the system clock.
    static void UseOnThisThread(Clock* clock) { Own = clock; }

    void SleepMs(unsigned milliseconds) override { Current().SleepMs(milliseconds); }
    std::int64_t CalendarSeconds() override { return Current().CalendarSeconds(); }
    std::int64_t NowMicroseconds() override { return Current().NowMicroseconds(); }

private:
    static Clock& Current() { return Own != nullptr ? *Own : RealTimeClock(); }
    static inline thread_local Clock* Own = nullptr;
};
