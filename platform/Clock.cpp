#include "platform/Clock.h"

#include <chrono>
#include <thread>

void SystemClock::SleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t SystemClock::CalendarSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::NowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void VirtualClock::SleepMs(unsigned milliseconds)
{
    Slept += milliseconds;
    Now += static_cast<std::int64_t>(milliseconds) * 1000;
}

std::int64_t VirtualClock::CalendarSeconds()
{
    // Floor division, so the calendar second changes exactly at multiples of a million.
    return Now >= 0 ? Now / 1'000'000 : -((-Now + 999'999) / 1'000'000);
}

namespace {

SystemClock& TheSystemClock()
{
    static SystemClock clock;
    return clock;
}

Clock* Installed = nullptr;

} // namespace

Clock& RealTimeClock()
{
    return TheSystemClock();
}

Clock& ProgramClock()
{
    return Installed ? *Installed : TheSystemClock();
}

void SetProgramClock(Clock* clock)
{
    Installed = clock;
}
