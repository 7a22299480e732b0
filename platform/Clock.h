#pragma once
// Time as the programmer sees it: blocking millisecond pauses and the calendar clock in whole
// seconds. The core never sleeps or reads the clock except through ProgramClock(), so tests
// and the virtual target can run waits, retries and deadlines in virtual time.
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual void SleepMs(unsigned milliseconds) = 0;
    // Calendar time in whole seconds.
    virtual std::int64_t CalendarSeconds() = 0;
    // A monotonic time in microseconds, for the virtual target's busy periods.
    virtual std::int64_t NowMicroseconds() = 0;
};

class SystemClock final : public Clock {
public:
    void SleepMs(unsigned milliseconds) override;
    std::int64_t CalendarSeconds() override;
    std::int64_t NowMicroseconds() override;
};

// Time that moves only when told to: by SleepMs or by Advance. Starts at an arbitrary
// calendar second so that second boundaries are exercised.
class VirtualClock final : public Clock {
public:
    void SleepMs(unsigned milliseconds) override;
    std::int64_t CalendarSeconds() override;
    std::int64_t NowMicroseconds() override { return Now; }
    void Advance(std::int64_t microseconds) { Now += microseconds; }
    // Total time asked of SleepMs so far, in milliseconds.
    std::int64_t TotalSleptMs() const { return Slept; }

private:
    std::int64_t Now = 1'700'000'000'000'000;
    std::int64_t Slept = 0;
};

// The clock the program uses; the system clock unless a test or front end installs another.
Clock& ProgramClock();
// The system clock itself, whatever clock the program uses: for waits on other programs, which
// let go in real time even while the program's own time is simulated.
Clock& RealTimeClock();
// Installs clock (not owned) as the program clock; nullptr restores the system clock.
void SetProgramClock(Clock* clock);
