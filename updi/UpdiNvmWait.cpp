#include "updi/UpdiNvmWait.h"

#include "platform/Clock.h"
#include "updi/UpdiLink.h"

Outcome WaitNvmReady(UpdiLink& link, const UpdiNvmStatusBits& status, std::int64_t expectedMicros, int boundMs)
{
    if (!link.Flush()) return Outcome::WriteFailed;
    Clock& clock = link.Time();
    const std::int64_t start = clock.NowMicroseconds();
    // The time the operation takes, less what the line already spent; whole milliseconds are
    // all a sleep can give, so the remainder is left to the first poll.
    const std::int64_t sleepMs = expectedMicros / 1000;
    if (sleepMs > 0) clock.SleepMs(static_cast<unsigned>(sleepMs));
    for (;;) {
        const auto value = link.Load(status.Address);
        if (!value) return Outcome::WriteFailed;
        if (*value & status.Error) return Outcome::NvmFailed;
        if (!(*value & status.Busy)) return Outcome::Done;
        if (clock.NowMicroseconds() - start > static_cast<std::int64_t>(boundMs) * 1000)
            return Outcome::ChipBusyTooLong;
        clock.SleepMs(1);
    }
}
