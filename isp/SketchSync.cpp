#include "isp/SketchSync.h"

#include <algorithm>
#include <array>

#include "isp/Stk500v1.h"
#include "platform/Clock.h"
#include "serial/ByteStream.h"

namespace {

constexpr std::array<std::uint8_t, 2> Try{stk500::GetSync, stk500::CrcEop};

struct Timing {
    // A try's wait for its answer: its four bytes on the line twice over, and room for a USB
    // adapter that holds bytes back for up to 16 ms each way.
    int TryMs;
    // How long the line must stay silent before the answers to earlier tries are taken as all
    // come.
    int QuietMs;
};

Timing TimingFor(int baud) {
    const int fourBytesMs = (4 * 10 * 1000 + baud - 1) / baud;
    return {std::max(50, 40 + 2 * fourBytesMs), 30 + fourBytesMs};
}

enum class TryResult { InSync, NotInSync, PortFailed };

TryResult TryOnce(ByteStream& stream, int timeoutMs) {
    if (!stream.DiscardInput() || !stream.Write(Try.data(), static_cast<int>(Try.size())))
        return TryResult::PortFailed;
    std::array<std::uint8_t, 2> answer{};
    const int got = stream.Read(answer.data(), 2, timeoutMs);
    if (got < 0) return TryResult::PortFailed;
    return got == 2 && answer[0] == stk500::InSync && answer[1] == stk500::Ok ? TryResult::InSync
                                                                              : TryResult::NotInSync;
}

// Reads until nothing comes for quietMs (or the time is up); false when the port failed.
bool LetGoQuiet(ByteStream& stream, Clock& clock, int quietMs, std::int64_t giveUpAt) {
    std::array<std::uint8_t, 64> junk{};
    while (clock.NowMicroseconds() < giveUpAt) {
        const int got = stream.Read(junk.data(), static_cast<int>(junk.size()), quietMs);
        if (got < 0) return false;
        if (got == 0) return true;
    }
    return true;
}

}  // namespace

SketchSyncResult SyncWithSketch(ByteStream& stream, Clock& clock, int baud, const std::function<bool()>& stopRequested) {
    const Timing timing = TimingFor(baud);
    const std::int64_t start = clock.NowMicroseconds();
    const std::int64_t giveUpAt = start + SketchBootWindowMicros + SketchAfterBootMicros;
    SketchSyncResult result;
    auto finish = [&](SketchSync how) {
        result.Result = how;
        result.WaitedMicros = clock.NowMicroseconds() - start;
        return result;
    };

    while (clock.NowMicroseconds() < giveUpAt) {
        if (stopRequested && stopRequested()) return finish(SketchSync::Stopped);
        const std::int64_t tryStart = clock.NowMicroseconds();
        ++result.Tries;
        const TryResult first = TryOnce(stream, timing.TryMs);
        if (first == TryResult::PortFailed) return finish(SketchSync::PortFailed);
        if (first == TryResult::InSync) {
            if (!LetGoQuiet(stream, clock, timing.QuietMs, giveUpAt)) return finish(SketchSync::PortFailed);
            ++result.Tries;
            const TryResult confirmed = TryOnce(stream, timing.TryMs);
            if (confirmed == TryResult::PortFailed) return finish(SketchSync::PortFailed);
            if (confirmed == TryResult::InSync) return finish(SketchSync::InSync);
            continue;
        }
        // Garbage that came at once (a wrong baud rate) does not hurry the next try.
        const std::int64_t rest = tryStart + static_cast<std::int64_t>(timing.TryMs) * 1000 - clock.NowMicroseconds();
        if (rest > 0) {
            std::array<std::uint8_t, 64> junk{};
            if (stream.Read(junk.data(), static_cast<int>(junk.size()), static_cast<int>((rest + 999) / 1000)) < 0)
                return finish(SketchSync::PortFailed);
        }
    }
    return finish(SketchSync::NoAnswer);
}
