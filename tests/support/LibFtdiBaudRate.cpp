#include "tests/support/LibFtdiBaudRate.h"

namespace {

constexpr unsigned HClock = 120'000'000;  // the H types' 120 MHz, divided by 10 or by 16 of 48
constexpr unsigned CClock = 48'000'000;

// ftdi_to_clkbits: clock divided by clockDivider is the fastest rate; 1.5 and 2 times that
// divider are the next two; below them the divisor in eighths, from sixteenths rounded half up.
LibFtdiDivisor ToClockBits(int baud, unsigned clock, int clockDivider) {
    const unsigned asked = static_cast<unsigned>(baud);
    const unsigned divider = static_cast<unsigned>(clockDivider);
    // Eight times the base clock, the numerator every divisor in eighths divides.
    const std::int64_t clockEighths = static_cast<std::int64_t>(clock) * 8 / clockDivider;
    if (asked >= clock / divider) return {clockEighths, 8, static_cast<int>(clock / divider)};
    if (asked >= clock / (divider + divider / 2))
        return {clockEighths, 12, static_cast<int>(clock / (divider + divider / 2))};
    if (asked >= clock / (2 * divider)) return {clockEighths, 16, static_cast<int>(clock / (2 * divider))};
    const unsigned sixteenths = clock * 16 / divider / asked;
    unsigned eighths = (sixteenths & 1) ? sixteenths / 2 + 1 : sixteenths / 2;
    if (eighths > 0x20000) eighths = 0x1FFFF;
    unsigned doubled = clock * 16 / divider / eighths;
    const unsigned best = (doubled & 1) ? doubled / 2 + 1 : doubled / 2;
    return {clockEighths, eighths, static_cast<int>(best)};
}

// ftdi_to_clkbits_AM: 24 MHz over the divisor in eighths, only some eighths allowed.
LibFtdiDivisor ToClockBitsAm(int baud) {
    static const char adjustUp[8] = {0, 0, 0, 1, 0, 3, 2, 1};
    static const char adjustDown[8] = {0, 0, 0, 1, 0, 1, 2, 3};
    int divisor = 24'000'000 / baud;
    divisor -= adjustDown[divisor & 7];
    int bestDivisor = 0, bestBaud = 0, bestDifference = 0;
    for (int i = 0; i < 2; ++i) {
        int tried = divisor + i;
        if (tried <= 8) {
            tried = 8;
        } else if (divisor < 16) {
            tried = 16;
        } else {
            tried += adjustUp[tried & 7];
            if (tried > 0x1FFF8) tried = 0x1FFF8;
        }
        const int estimate = (24'000'000 + tried / 2) / tried;
        const int difference = estimate < baud ? baud - estimate : estimate - baud;
        if (i == 0 || difference < bestDifference) {
            bestDivisor = tried;
            bestBaud = estimate;
            bestDifference = difference;
            if (difference == 0) break;
        }
    }
    return {24'000'000, bestDivisor, bestBaud};
}

}  // namespace

std::optional<LibFtdiChipType> LibFtdiGuessType(std::uint16_t bcdDevice, bool hasSerialNumber) {
    if (bcdDevice == 0x400 || (bcdDevice == 0x200 && !hasSerialNumber)) return LibFtdiChipType::BM;
    switch (bcdDevice) {
    case 0x200: return LibFtdiChipType::AM;
    case 0x500: return LibFtdiChipType::C2232;
    case 0x600: return LibFtdiChipType::R;
    case 0x700: return LibFtdiChipType::H2232;
    case 0x800: return LibFtdiChipType::H4232;
    case 0x900: return LibFtdiChipType::H232;
    case 0x1000: return LibFtdiChipType::X230;
    default: return std::nullopt;
    }
}

LibFtdiDivisor LibFtdiConvertBaudrate(LibFtdiChipType type, int baud) {
    switch (type) {
    case LibFtdiChipType::H2232:
    case LibFtdiChipType::H4232:
    case LibFtdiChipType::H232:
        // The 12 MHz clock (120 MHz over 10) wherever its greatest divisor reaches.
        if (baud * 10 > static_cast<int>(HClock / 0x3FFF)) return ToClockBits(baud, HClock, 10);
        return ToClockBits(baud, CClock, 16);
    case LibFtdiChipType::BM:
    case LibFtdiChipType::C2232:
    case LibFtdiChipType::R:
    case LibFtdiChipType::X230: return ToClockBits(baud, CClock, 16);
    case LibFtdiChipType::AM: break;
    }
    return ToClockBitsAm(baud);
}

std::optional<LibFtdiDivisor> LibFtdiSetBaudrate(LibFtdiChipType type, int baud, bool bitbangEnabled) {
    // Beyond this four times the rate, times 21, would overflow: no rate of any chip is near.
    if (baud > 0x7FFFFFFF / 84) return std::nullopt;
    if (bitbangEnabled) baud *= 4;
    if (baud <= 0) return std::nullopt;  // "Silly baudrate"
    const LibFtdiDivisor divisor = LibFtdiConvertBaudrate(type, baud);
    const int actual = divisor.BestBaud;
    if (actual <= 0) return std::nullopt;
    // Within about 5 %, and not half the rate (which the products could otherwise hide).
    if (actual * 2 < baud || (actual < baud ? actual * 21 < baud * 20 : baud * 21 < actual * 20)) return std::nullopt;
    return divisor;
}
