#include "line/FtdiPinRate.h"

#include <optional>

namespace {

constexpr int FastClockKHz = 12'000;

// The UART rate the chip makes for a value libftdi takes: BaseEighths / Eighths.
FtdiDivisor DivisorAt(FtdiChipType type, int baud) {
    if (const std::optional<FtdiDivisor> divisor = BitBangDivisor(type, baud)) return *divisor;
    // A value libftdi refuses leaves the chip as it was; as a measure of the rate the divisor
    // nearest to it serves.
    return FtdiDivisorFor(type, 4 * std::int64_t{baud});
}

int AtMostOrSlowest(FtdiChipType type, std::int64_t num, std::int64_t den) {
    const int value = FastestBitBangValueAtMost(type, num, den);
    return value != 0 ? value : SlowestBitBangValue(type);
}

}  // namespace

std::int64_t PinRateLimit(int chipClockKHz) {
    const int cyclesPerPhase = chipClockKHz >= FastClockKHz ? 3 : 2;
    return static_cast<std::int64_t>(chipClockKHz) * 1000 / cyclesPerPhase;
}

std::int64_t TargetPinRate(int chipClockKHz) { return PinRateLimit(chipClockKHz) * 4 / 5; }

int SafeBitBangBaud(FtdiChipType type, int chipClockKHz) {
    // The UART rate at most a sixteenth of the target.
    return AtMostOrSlowest(type, TargetPinRate(chipClockKHz), FastestStatesPerUartBaud);
}

bool PlausiblePinRate(int baud, std::int64_t statesPerSecond) {
    // Half a state per unit (half the slowest reading) up to twice the fastest reading.
    return baud > 0 && statesPerSecond * 2 >= baud && statesPerSecond <= 2 * FastestStatesPerBaud * std::int64_t{baud};
}

int BitBangBaudFor(FtdiChipType type, int chipClockKHz, const FtdiTimedRate& timed) {
    if (!PlausiblePinRate(timed.Baud, timed.StatesPerSecond)) return SafeBitBangBaud(type, chipClockKHz);
    // The pin rate follows the UART rate: the target's share of the rate timed, as a UART rate
    // of at most target * (base / eighths) / measured.
    const FtdiDivisor at = DivisorAt(type, timed.Baud);
    return AtMostOrSlowest(type, TargetPinRate(chipClockKHz) * at.BaseEighths, timed.StatesPerSecond * at.Eighths);
}

std::int64_t PinRateAt(FtdiChipType type, int baud, const FtdiTimedRate& timed) {
    const FtdiDivisor at = DivisorAt(type, timed.Baud);
    const FtdiDivisor to = DivisorAt(type, baud);
    // measured * (to's rate / at's rate), in floating point: the products pass 64 bits, and the
    // measurement is far coarser than a double.
    const double scaled = static_cast<double>(timed.StatesPerSecond) * static_cast<double>(to.BaseEighths) *
                          static_cast<double>(at.Eighths) /
                          (static_cast<double>(to.Eighths) * static_cast<double>(at.BaseEighths));
    return static_cast<std::int64_t>(scaled + 0.5);
}
