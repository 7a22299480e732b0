// The rates an FTDI chip makes and which values ftdi_set_baudrate takes in bit-bang mode: the
// backend's arithmetic against the fake's step-for-step rendering of libftdi 1.5, on every value
// each chip type can take, and its choices of value: never faster than asked, never slower than
// the chip's divisors make necessary, and only values libftdi takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "line/FtdiBaudRate.h"
#include "tests/support/LibFtdiBaudRate.h"

namespace {

struct ChipType {
    const char* Name;
    FtdiChipType Type;
    LibFtdiChipType Library;
    std::uint16_t Release;
    const char* Serial;
};

constexpr ChipType ChipTypes[] = {
    {"AM", FtdiChipType::AM, LibFtdiChipType::AM, 0x0200, "A1"},
    {"BM", FtdiChipType::BM, LibFtdiChipType::BM, 0x0400, "A1"},
    {"BM without a serial number", FtdiChipType::BM, LibFtdiChipType::BM, 0x0200, ""},
    {"FT2232D", FtdiChipType::FT2232C, LibFtdiChipType::C2232, 0x0500, "A1"},
    {"FT232R", FtdiChipType::FT232R, LibFtdiChipType::R, 0x0600, "A1"},
    {"FT2232H", FtdiChipType::FT2232H, LibFtdiChipType::H2232, 0x0700, "A1"},
    {"FT4232H", FtdiChipType::FT4232H, LibFtdiChipType::H4232, 0x0800, "A1"},
    {"FT232H", FtdiChipType::FT232H, LibFtdiChipType::H232, 0x0900, "A1"},
    {"FT-X", FtdiChipType::FT230X, LibFtdiChipType::X230, 0x1000, "A1"},
};

FtdiUsbDevice DeviceOf(const ChipType& chip) {
    FtdiUsbDevice device;
    device.Release = chip.Release;
    device.Serial = chip.Serial;
    return device;
}

double Rate(const LibFtdiDivisor& d) { return static_cast<double>(d.ClockEighths) / static_cast<double>(d.Eighths); }
double Rate(const FtdiDivisor& d) { return static_cast<double>(d.BaseEighths) / static_cast<double>(d.Eighths); }

// What libftdi makes for value in bit-bang mode, by its own arithmetic.
std::optional<LibFtdiDivisor> Library(const ChipType& chip, int value) {
    return LibFtdiSetBaudrate(chip.Library, value, true);
}

// The first value above value that libftdi takes with a faster divisor; nothing when none.
std::optional<int> NextFasterTaken(const ChipType& chip, int value) {
    const double rate = Rate(*Library(chip, value));
    for (int faster = value + 1; faster <= FastestBitBangValue(chip.Type); ++faster)
        if (const auto d = Library(chip, faster); d && Rate(*d) > rate) return faster;
    return std::nullopt;
}

TEST(FtdiBaudRate, TheChipTypeIsTheOneLibftdiGuessesAtOpen) {
    for (const ChipType& chip : ChipTypes) {
        SCOPED_TRACE(chip.Name);
        EXPECT_EQ(FtdiChipTypeOf(DeviceOf(chip)), chip.Type);
        EXPECT_EQ(LibFtdiGuessType(chip.Release, chip.Serial[0] != '\0'), chip.Library);
    }
}

// Worked out by hand from libftdi 1.5's rules: the fastest divisors take only the rates within a
// twentieth above them, so some values between them are refused; far below they round to the
// nearest eighth of the divisor.
TEST(FtdiBaudRate, KnownValuesGiveTheRatesLibftdiMakesOrAreRefused) {
    const struct {
        FtdiChipType Type;
        LibFtdiChipType Library;
        int Value;
        std::optional<double> UartRate;  // nothing: refused
    } cases[] = {
        {FtdiChipType::FT232R, LibFtdiChipType::R, 6'250, 25'000},          // divisor 120
        {FtdiChipType::FT232R, LibFtdiChipType::R, 750'000, 3'000'000},     // divisor 1
        {FtdiChipType::FT232R, LibFtdiChipType::R, 787'500, 3'000'000},     // 5 % above it
        {FtdiChipType::FT232R, LibFtdiChipType::R, 787'501, std::nullopt},  // beyond
        {FtdiChipType::FT232R, LibFtdiChipType::R, 525'000, 2'000'000},     // divisor 1.5, 5 % above
        {FtdiChipType::FT232R, LibFtdiChipType::R, 525'001, std::nullopt},
        {FtdiChipType::FT232R, LibFtdiChipType::R, 400'000, std::nullopt},  // 1.6 MBaud makes 1.5
        {FtdiChipType::FT232R, LibFtdiChipType::R, 393'750, 1'500'000},     // divisor 2, 5 % above
        {FtdiChipType::FT232R, LibFtdiChipType::R, 66'667, 24e6 / 90},      // 11.25
        {FtdiChipType::FT232R, LibFtdiChipType::R, 44, 24e6 / 0x1FFFF},     // the slowest: 176 baud, 183 made
        {FtdiChipType::FT232R, LibFtdiChipType::R, 43, std::nullopt},
        {FtdiChipType::FT232H, LibFtdiChipType::H232, 3'000'000, 12'000'000},
        {FtdiChipType::FT232H, LibFtdiChipType::H232, 3'150'000, 12'000'000},
        {FtdiChipType::FT232H, LibFtdiChipType::H232, 3'150'001, std::nullopt},
        {FtdiChipType::FT2232H, LibFtdiChipType::H2232, 1'600'000, std::nullopt},  // 6.4 MBaud makes 6
        {FtdiChipType::FT2232H, LibFtdiChipType::H2232, 100'000, 400'000},         // 12 MHz over 30
        {FtdiChipType::FT4232H, LibFtdiChipType::H4232, 150, 24e6 / 40'000},       // 600 baud: 3 MHz base
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Value));
        const std::optional<FtdiDivisor> ours = BitBangDivisor(c.Type, c.Value);
        const std::optional<LibFtdiDivisor> library = LibFtdiSetBaudrate(c.Library, c.Value, true);
        ASSERT_EQ(ours.has_value(), c.UartRate.has_value());
        ASSERT_EQ(library.has_value(), c.UartRate.has_value());
        if (c.UartRate) {
            EXPECT_DOUBLE_EQ(Rate(*ours), *c.UartRate);
            EXPECT_DOUBLE_EQ(Rate(*library), *c.UartRate);
        }
    }
    // In UART mode the value is the rate itself.
    EXPECT_DOUBLE_EQ(Rate(*LibFtdiSetBaudrate(LibFtdiChipType::R, 1'550'000, false)), 1'500'000);
    EXPECT_FALSE(LibFtdiSetBaudrate(LibFtdiChipType::R, 1'600'000, false));
}

// Every value up to beyond the fastest each type takes: refused by both, or taken by both with
// the same divisor and the same rounded rate.
TEST(FtdiBaudRate, TheBackendsArithmeticIsLibftdisOnEveryValue) {
    for (const ChipType& chip : ChipTypes) {
        SCOPED_TRACE(chip.Name);
        const int last = FastestBitBangValue(chip.Type) + 20'000;
        int disagreements = 0;
        for (int value = 1; value <= last && disagreements < 5; ++value) {
            const std::optional<FtdiDivisor> ours = BitBangDivisor(chip.Type, value);
            const std::optional<LibFtdiDivisor> library = Library(chip, value);
            const bool same = ours.has_value() == library.has_value() &&
                              (!ours || (ours->BaseEighths == library->ClockEighths &&
                                         ours->Eighths == library->Eighths && ours->Made == library->BestBaud));
            if (!same) {
                ++disagreements;
                ADD_FAILURE() << "value " << value;
            }
        }
        EXPECT_TRUE(Library(chip, FastestBitBangValue(chip.Type)).has_value());
        EXPECT_FALSE(Library(chip, FastestBitBangValue(chip.Type) + 1).has_value());
        EXPECT_TRUE(Library(chip, SlowestBitBangValue(chip.Type)).has_value());
        EXPECT_FALSE(Library(chip, SlowestBitBangValue(chip.Type) - 1).has_value());
    }
}

// The value chosen for a greatest UART rate is one libftdi takes, makes no more than that rate,
// and the next faster divisor libftdi takes would make more; the next slower value is the
// fastest whose divisor makes less. Rates across every range: the slow end, the crystals' and
// the factory clock's, the gaps between the fastest divisors, beyond the fastest.
TEST(FtdiBaudRate, ChoicesAreNeverFasterThanAskedAndNeverNeedlesslySlower) {
    const double greatest[] = {150,     184,     733,     6'250,     25'000,    100'000,   333'333.3,
                               416'667, 1'066'666.7, 1'450'000, 1'520'000, 1'600'000, 1'999'999, 2'000'000,
                               2'500'000, 3'000'000, 5'000'000, 6'400'000, 8'000'000, 9'000'000, 12'000'000, 4e7};
    for (const ChipType& chip : ChipTypes) {
        for (const double rate : greatest) {
            SCOPED_TRACE(std::string(chip.Name) + ", at most " + std::to_string(rate) + " baud");
            // rate as a fraction of tenths.
            const auto num = static_cast<std::int64_t>(rate * 10 + 0.5);
            const int value = FastestBitBangValueAtMost(chip.Type, num, 10);
            if (value == 0) {
                EXPECT_GT(Rate(*Library(chip, SlowestBitBangValue(chip.Type))), num / 10.0);
                continue;
            }
            const std::optional<LibFtdiDivisor> made = Library(chip, value);
            ASSERT_TRUE(made.has_value()) << value;
            EXPECT_LE(Rate(*made), num / 10.0);
            if (const std::optional<int> faster = NextFasterTaken(chip, value)) {
                EXPECT_GT(Rate(*Library(chip, *faster)), num / 10.0) << "value " << *faster;
            }

            const int slower = NextSlowerBitBangValue(chip.Type, value);
            if (Rate(*made) == Rate(*Library(chip, SlowestBitBangValue(chip.Type)))) {
                EXPECT_EQ(slower, 0) << "the slowest divisor has none slower";
                continue;
            }
            ASSERT_NE(slower, 0);
            ASSERT_TRUE(Library(chip, slower).has_value()) << slower;
            EXPECT_LT(Rate(*Library(chip, slower)), Rate(*made));
            const std::optional<int> between = NextFasterTaken(chip, slower);
            ASSERT_TRUE(between.has_value());
            EXPECT_GE(Rate(*Library(chip, *between)), Rate(*made)) << "a divisor libftdi takes lies between the two";
        }
    }
}

}  // namespace
