#include "line/FtdiPinRate.h"

#include <algorithm>

namespace {

constexpr int FastClockKHz = 12'000;

int ClampedBaud(std::int64_t baud) {
    return static_cast<int>(std::clamp<std::int64_t>(baud, SlowestBitBangBaud, FastestBitBangBaud));
}

}  // namespace

std::int64_t PinRateLimit(int chipClockKHz) {
    const int cyclesPerPhase = chipClockKHz >= FastClockKHz ? 3 : 2;
    return static_cast<std::int64_t>(chipClockKHz) * 1000 / cyclesPerPhase;
}

std::int64_t TargetPinRate(int chipClockKHz) { return PinRateLimit(chipClockKHz) * 4 / 5; }

int SafeBitBangBaud(int chipClockKHz) { return ClampedBaud(TargetPinRate(chipClockKHz) / FastestStatesPerBaud); }

bool PlausiblePinRate(int baud, std::int64_t statesPerSecond) {
    // Half a state per unit (half the slowest reading) up to twice the fastest reading.
    return baud > 0 && statesPerSecond * 2 >= baud && statesPerSecond <= 2 * FastestStatesPerBaud * std::int64_t{baud};
}

int BitBangBaudFor(int chipClockKHz, int baud, std::int64_t statesPerSecond) {
    if (!PlausiblePinRate(baud, statesPerSecond)) return SafeBitBangBaud(chipClockKHz);
    // Rounded down: the rate may come out a little slower than aimed at, never faster.
    return ClampedBaud(TargetPinRate(chipClockKHz) * baud / statesPerSecond);
}
