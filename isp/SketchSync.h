#pragma once
// Getting in step with the ISP sketch once its port is open. Opening the port turns DTR on,
// which resets most boards: the boot loader then ignores what comes for up to BootWindow, and
// the sketch starts up a little after. A board without auto-reset answers at once. So GET_SYNC
// is tried at once and then again and again, each try after the input was drained of what came
// before, until one is answered in step; the tries give up by time, AfterBoot after the boot
// window, never by count. Tries sent while the sketch starts up wait in its buffer and are all
// answered at once: after the first answer the line is let go quiet and drained, and one more
// try must be answered alone.
#include <cstdint>
#include <functional>

class ByteStream;
class Clock;

inline constexpr std::int64_t SketchBootWindowMicros = 2'000'000;
inline constexpr std::int64_t SketchAfterBootMicros = 3'000'000;

enum class SketchSync {
    InSync,
    NoAnswer,    // nothing in step before the time was up
    PortFailed,  // the port failed (the board was unplugged)
    Stopped,     // the host asked for a stop
};

struct SketchSyncResult {
    SketchSync Result = SketchSync::NoAnswer;
    std::int64_t WaitedMicros = 0;  // from the first try to the end
    int Tries = 0;
};

// baud: the port's rate, for the time the bytes of a try take. stopRequested is asked between
// tries.
SketchSyncResult SyncWithSketch(ByteStream& stream, Clock& clock, int baud, const std::function<bool()>& stopRequested);
