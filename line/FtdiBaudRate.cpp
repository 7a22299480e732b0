#include "line/FtdiBaudRate.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t ThreeMHzEighths = 24'000'000;
constexpr std::int64_t TwelveMHzEighths = 96'000'000;
// The greatest divisor: 14 bits and three eighths.
constexpr std::int64_t MostEighths = 0x1FFFF;
// An H type divides its 12 MHz clock for rates whose tenfold is above this: the slowest the
// 12 MHz clock makes with the greatest integer divisor.
constexpr std::int64_t TwelveMHzAboveTenfold = 120'000'000 / 0x3FFF;
// Values beyond this would overflow libftdi's four times the value.
constexpr int GreatestValue = std::numeric_limits<int>::max() / 4;

bool IsHType(FtdiChipType type) {
    return type == FtdiChipType::FT2232H || type == FtdiChipType::FT4232H || type == FtdiChipType::FT232H;
}

// The 3 MHz base with every eighth, and on the H types the 12 MHz base too.
FtdiDivisor NearestDivisor(std::int64_t baseEighths, std::int64_t baud) {
    const std::int64_t base = baseEighths / 8;
    // The three fastest divisors, 1, 1.5 and 2: the fastest whose rate is not above baud.
    if (baud >= base) return {baseEighths, 8, base};
    if (baud >= base * 2 / 3) return {baseEighths, 12, base * 2 / 3};
    if (baud >= base / 2) return {baseEighths, 16, base / 2};
    // Below: the divisor in sixteenths, rounded half up to eighths; one eighth beyond the
    // greatest divisor is let through as it stands, anything more becomes the greatest.
    std::int64_t eighths = (2 * baseEighths / baud + 1) / 2;
    if (eighths > MostEighths + 1) eighths = MostEighths;
    // The rate it makes, worked out in halves and rounded half up the same way.
    return {baseEighths, eighths, (2 * baseEighths / eighths + 1) / 2};
}

// The AM type has only the eighths 0, 1/8, 1/4, 1/2 and 3/4 and no divisor between 1 and 2: of
// the two allowed divisors either side of the one asked for, the one whose rate, rounded to
// the nearest baud, is nearer (the lower on a tie).
FtdiDivisor AmDivisor(std::int64_t baud) {
    // How far an eighth must go down, or up, to reach an allowed one.
    static constexpr int Down[8] = {0, 0, 0, 1, 0, 1, 2, 3};
    static constexpr int Up[8] = {0, 0, 0, 1, 0, 3, 2, 1};
    std::int64_t asked = ThreeMHzEighths / baud;
    asked -= Down[asked & 7];
    FtdiDivisor best;
    std::int64_t bestOff = 0;
    for (int above = 0; above < 2; ++above) {
        std::int64_t eighths = asked + above;
        if (eighths <= 8)
            eighths = 8;
        else if (asked < 16)
            eighths = 16;
        else
            eighths = std::min<std::int64_t>(eighths + Up[eighths & 7], 0x1FFF8);
        const std::int64_t made = (ThreeMHzEighths + eighths / 2) / eighths;
        const std::int64_t off = made < baud ? baud - made : made - baud;
        if (above == 0 || off < bestOff) {
            best = {ThreeMHzEighths, eighths, made};
            bestOff = off;
            if (off == 0) break;
        }
    }
    return best;
}

// divisor's rate against num / den: -1 slower, 0 the same, 1 faster.
int CompareRate(const FtdiDivisor& divisor, std::int64_t num, std::int64_t den) {
    // Both sides reach about 10^22: beyond 64 bits.
    __extension__ using Wide = __int128;
    const Wide made = static_cast<Wide>(divisor.BaseEighths) * den;
    const Wide asked = static_cast<Wide>(num) * divisor.Eighths;
    return made < asked ? -1 : made > asked ? 1 : 0;
}

// Of the values that get divisor, the one nearest a quarter of its rate, where libftdi takes it
// (6250 rather than 6253 for 25,000 baud): the value a user reads, and the same rate.
int PlainestValue(FtdiChipType type, int value, const FtdiDivisor& divisor) {
    const std::int64_t plain = (divisor.Made + 2) / 4;
    if (plain <= 0 || plain > GreatestValue) return value;
    const FtdiDivisor same = FtdiDivisorFor(type, 4 * plain);
    const bool sameDivisor = same.BaseEighths == divisor.BaseEighths && same.Eighths == divisor.Eighths;
    return sameDivisor && FtdiTakesRate(4 * plain, same) ? static_cast<int>(plain) : value;
}

// The fastest value libftdi takes whose divisor's rate is allowed. The rate grows with the value,
// so the values allowed run from the slowest up to one bound; below it, a value libftdi refuses
// lies in a gap of the fastest divisors (or below the slowest), and the greatest value it takes
// for the rate that value gets is at the top of that divisor's tolerance.
template <class Allowed>
int FastestValueWhere(FtdiChipType type, Allowed allowed) {
    const auto divisorOf = [type](int value) { return FtdiDivisorFor(type, 4 * std::int64_t{value}); };
    if (!allowed(divisorOf(1))) return 0;
    int low = 1, high = FastestBitBangValue(type);
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (allowed(divisorOf(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    for (int value = low; value >= 1;) {
        const FtdiDivisor divisor = divisorOf(value);
        if (FtdiTakesRate(4 * std::int64_t{value}, divisor)) return PlainestValue(type, value, divisor);
        value = static_cast<int>(std::min<std::int64_t>(value - 1, divisor.Made * 21 / 80));
    }
    return 0;
}

}  // namespace

FtdiChipType FtdiChipTypeOf(const FtdiUsbDevice& device) {
    switch (device.Release) {
    case 0x0200: return device.Serial.empty() ? FtdiChipType::BM : FtdiChipType::AM;
    case 0x0400: return FtdiChipType::BM;
    case 0x0500: return FtdiChipType::FT2232C;
    case 0x0600: return FtdiChipType::FT232R;
    case 0x0700: return FtdiChipType::FT2232H;
    case 0x0800: return FtdiChipType::FT4232H;
    case 0x0900: return FtdiChipType::FT232H;
    case 0x1000: return FtdiChipType::FT230X;
    default: break;
    }
    // libftdi leaves a fresh context's type at BM for a chip it does not know.
    return FtdiChipType::BM;
}

FtdiDivisor FtdiDivisorFor(FtdiChipType type, std::int64_t baud) {
    if (type == FtdiChipType::AM) return AmDivisor(baud);
    if (IsHType(type) && baud * 10 > TwelveMHzAboveTenfold) return NearestDivisor(TwelveMHzEighths, baud);
    return NearestDivisor(ThreeMHzEighths, baud);
}

bool FtdiTakesRate(std::int64_t baud, const FtdiDivisor& divisor) {
    const std::int64_t made = divisor.Made;
    if (made <= 0 || made * 2 < baud) return false;
    return made < baud ? made * 21 >= baud * 20 : baud * 21 >= made * 20;
}

std::optional<FtdiDivisor> BitBangDivisor(FtdiChipType type, int value) {
    if (value <= 0 || value > GreatestValue) return std::nullopt;
    const FtdiDivisor divisor = FtdiDivisorFor(type, 4 * std::int64_t{value});
    if (!FtdiTakesRate(4 * std::int64_t{value}, divisor)) return std::nullopt;
    return divisor;
}

int SlowestBitBangValue(FtdiChipType type) {
    int value = 1;
    while (!BitBangDivisor(type, value)) ++value;
    return value;
}

int FastestBitBangValue(FtdiChipType type) {
    // Four times the value up to a twentieth above the fastest rate, 3 or 12 MBaud.
    const std::int64_t fastest = (IsHType(type) ? TwelveMHzEighths : ThreeMHzEighths) / 8;
    return static_cast<int>(fastest * 21 / 80);
}

int FastestBitBangValueAtMost(FtdiChipType type, std::int64_t num, std::int64_t den) {
    return FastestValueWhere(type, [&](const FtdiDivisor& d) { return CompareRate(d, num, den) <= 0; });
}

int NextSlowerBitBangValue(FtdiChipType type, int value) {
    if (value <= 0) return 0;
    const FtdiDivisor now = FtdiDivisorFor(type, 4 * std::int64_t{std::min(value, GreatestValue)});
    return FastestValueWhere(type,
                             [&](const FtdiDivisor& d) { return CompareRate(d, now.BaseEighths, now.Eighths) < 0; });
}
