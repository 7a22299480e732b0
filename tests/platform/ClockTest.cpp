#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, VirtualClockMovesOnlyWhenTold)
{
    VirtualClock clock;
    const std::int64_t start = clock.NowMicroseconds();
    const std::int64_t second = clock.CalendarSeconds();
    EXPECT_EQ(clock.NowMicroseconds(), start);

    clock.SleepMs(20);
    clock.SleepMs(5);
    EXPECT_EQ(clock.NowMicroseconds(), start + 25'000);
    EXPECT_EQ(clock.TotalSleptMs(), 25);

    clock.Advance(1'000'000); // Advance is time passing, not sleeping
    EXPECT_EQ(clock.TotalSleptMs(), 25);
    EXPECT_EQ(clock.CalendarSeconds(), second + 1);
}

TEST(Clock, CalendarSecondTicksAtWholeSeconds)
{
    VirtualClock clock;
    // Walk to just before a second boundary, then across it.
    const std::int64_t toBoundary = 1'000'000 - clock.NowMicroseconds() % 1'000'000;
    const std::int64_t before = clock.CalendarSeconds();
    clock.Advance(toBoundary - 1);
    EXPECT_EQ(clock.CalendarSeconds(), before);
    clock.Advance(1);
    EXPECT_EQ(clock.CalendarSeconds(), before + 1);
}

TEST(Clock, ProgramClockCanBeReplacedAndRestored)
{
    VirtualClock clock;
    SetProgramClock(&clock);
    EXPECT_EQ(&ProgramClock(), &clock);
    ProgramClock().SleepMs(3);
    EXPECT_EQ(clock.TotalSleptMs(), 3);

    SetProgramClock(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock*>(&ProgramClock()), nullptr);
}

TEST(Clock, SystemClockSleepsAndRuns)
{
    SystemClock clock;
    const std::int64_t before = clock.NowMicroseconds();
    clock.SleepMs(2);
    EXPECT_GE(clock.NowMicroseconds() - before, 2'000);
    EXPECT_GT(clock.CalendarSeconds(), 1'600'000'000); // a real calendar, after 2020
}

} // namespace
