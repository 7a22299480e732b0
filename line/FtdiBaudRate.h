#pragma once
// The rates an FTDI chip can make, and which of them ftdi_set_baudrate takes, so that the
// backend asks only for values that the adapter's chip type makes within libftdi's tolerance.
//
// A chip makes its rate by dividing a base clock: 3 MHz, or 12 MHz on the H types (FT2232H,
// FT4232H, FT232H) for rates above about 733 baud. The divisor has eighths; below 2 it can only
// be 1 or 1.5 (3 and 2 MBaud on the 3 MHz base), and the AM type takes only some eighths.
// libftdi takes the divisor nearest the rate asked for (for the three fastest rates: the fastest
// one not above it), rounding as integers round, and refuses a rate when the rate it would make
// is more than about 5 % off. In a bit-bang mode it gives the chip four times the value.
#include <cstdint>
#include <optional>

#include "line/FtdiCalls.h"

// The chip types libftdi tells apart by bcdDevice (and an AM from a BM with no serial number).
enum class FtdiChipType { AM, BM, FT2232C, FT232R, FT2232H, FT4232H, FT232H, FT230X };

FtdiChipType FtdiChipTypeOf(const FtdiUsbDevice& device);

// A divisor a chip is set to: it makes BaseEighths / Eighths baud.
struct FtdiDivisor {
    std::int64_t BaseEighths = 0;  // eight times the base clock
    std::int64_t Eighths = 0;      // the divisor, in eighths
    // The rate as libftdi works it out, rounded as it rounds: what its tolerance is checked on.
    std::int64_t Made = 0;
};

// The divisor libftdi chooses for a UART rate of baud (positive).
FtdiDivisor FtdiDivisorFor(FtdiChipType type, std::int64_t baud);
// Whether ftdi_set_baudrate takes a rate of baud, for which it chose divisor.
bool FtdiTakesRate(std::int64_t baud, const FtdiDivisor& divisor);

// The divisor the chip gets for value in a bit-bang mode; nothing when libftdi refuses value.
std::optional<FtdiDivisor> BitBangDivisor(FtdiChipType type, int value);
// The least and the greatest value libftdi takes in a bit-bang mode on the type.
int SlowestBitBangValue(FtdiChipType type);
int FastestBitBangValue(FtdiChipType type);
// The fastest value libftdi takes whose divisor makes at most num / den baud (num, den
// positive): never faster than asked. 0 when even the slowest value makes more.
int FastestBitBangValueAtMost(FtdiChipType type, std::int64_t num, std::int64_t den);
// The fastest value libftdi takes whose divisor makes less than value's does; 0 when none.
int NextSlowerBitBangValue(FtdiChipType type, int value);
