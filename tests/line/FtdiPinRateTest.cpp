// The FTDI adapter's pin rate, chosen from a transfer timed at the adapter's first open:
// whichever reading of the rate rule the adapter follows (64, 16 or 1 pin states a second per
// unit of the value given), each SCK phase lasts longer than the chip's clock needs, and no
// slower than the chip's divisors make necessary; a timing that makes no sense keeps the value
// that is safe under every reading. Later opens of the same adapter time nothing; a value
// libftdi refuses is followed by a slower one, not taken for a USB failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/FtdiPinRate.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

struct Reading {
    const char* Name;
    BitBangClockReading Rule;
    std::int64_t StatesPerUnit;
};

constexpr Reading Readings[] = {
    {"64 times the value", BitBangClockReading::SixtyFourTimes, 64},
    {"16 times the value", BitBangClockReading::SixteenTimes, 16},
    {"the value itself", BitBangClockReading::OneToOne, 1},
};

// SCK is high for at least one pin state and low for at least one; the chip needs each phase
// longer than 2 of its clock cycles below 12 MHz and longer than 3 from 12 MHz on.
bool SckPhasesFitTheChip(std::int64_t statesPerSecond, int chipClockKHz) {
    const std::int64_t cycles = chipClockKHz >= 12'000 ? 3 : 2;
    return statesPerSecond * cycles < std::int64_t{chipClockKHz} * 1000;
}

// The UART rate libftdi's next divisor above the one of value makes, found by libftdi's own
// arithmetic; nothing when value's is the fastest.
std::optional<double> NextFasterUartRate(int value) {
    const std::optional<LibFtdiDivisor> now = LibFtdiSetBaudrate(LibFtdiChipType::R, value, true);
    const double rate = static_cast<double>(now->ClockEighths) / static_cast<double>(now->Eighths);
    for (int faster = value + 1; faster <= 800'000; ++faster) {
        const std::optional<LibFtdiDivisor> next = LibFtdiSetBaudrate(LibFtdiChipType::R, faster, true);
        if (!next) continue;
        const double nextRate = static_cast<double>(next->ClockEighths) / static_cast<double>(next->Eighths);
        if (nextRate > rate) return nextRate;
    }
    return std::nullopt;
}

class FtdiPinRateTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramClock(&Clock); }
    void TearDown() override { SetProgramClock(nullptr); }

    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip("ATmega328P"), Clock};
    FakeFtdiChip Fake{Chip, &Clock};
    FakeFtdiBuses Buses{&Fake};
    FtdiLineBackend Backend{Buses.NewContext()};
};

TEST_F(FtdiPinRateTest, EveryReadingOfTheRateRuleKeepsSckWithinTheChipAtTheFastestDivisorThatDoes) {
    // The factory clock, a 128 kHz oscillator, crystals either side of 12 MHz, the fastest.
    for (const int chipClockKHz : {1'000, 128, 8'000, 11'059, 12'000, 16'000, 20'000, 32'000}) {
        for (const Reading& reading : Readings) {
            SCOPED_TRACE(std::to_string(chipClockKHz) + " kHz, " + reading.Name);
            Fake.FollowReading(reading.Rule);  // another adapter: timed afresh
            Backend.SetChipClock(chipClockKHz);
            ASSERT_TRUE(Backend.Open(Adapter));
            const std::int64_t rate = Fake.BytesPerSecond();
            const double uartRate = Fake.UartRate();
            const int baud = Backend.PinRate().Baud;
            Backend.Close();

            EXPECT_TRUE(SckPhasesFitTheChip(rate, chipClockKHz)) << rate << " pin states a second";
            EXPECT_EQ(Fake.Counters().RefusedRates, 0u) << "only values libftdi takes are asked for";
            // What the user is told, within the clock's microseconds.
            EXPECT_NEAR(static_cast<double>(Backend.PinRate().MeasuredStatesPerSecond), rate, rate / 1000.0);
            // Not needlessly slow: three quarters of the chip's limit, or all the adapter can
            // give under this reading; and the chip's next faster divisor would pass the target.
            const std::int64_t limit = std::int64_t{chipClockKHz} * 1000 / (chipClockKHz >= 12'000 ? 3 : 2);
            // The fastest rate of the FT232R, 3 MBaud, is four times 750,000.
            const std::int64_t reach = reading.StatesPerUnit * 750'000;
            EXPECT_GE(rate, std::min(limit * 3 / 4, reach));
            if (const std::optional<double> faster = NextFasterUartRate(baud)) {
                EXPECT_GT(*faster / uartRate * static_cast<double>(rate), static_cast<double>(TargetPinRate(chipClockKHz)));
            }
        }
    }
}

// The value that is safe under every reading is the one the adapter opens at and keeps when the
// timing makes no sense: no time at all, or a clock that jumped (a machine suspended) while the
// longer transfer ran. Under the fastest reading it gives the factory clock's rate.
TEST_F(FtdiPinRateTest, ATimingThatMakesNoSenseKeepsTheValueSafeUnderEveryReading) {
    FakeFtdiChip timeless{Chip};  // advances no clock: every transfer takes no time
    FakeFtdiBuses timelessBuses{&timeless};
    FtdiLineBackend timelessBackend{timelessBuses.NewContext()};
    for (const Reading& reading : Readings) {
        SCOPED_TRACE(reading.Name);
        for (const bool jump : {false, true}) {
            SCOPED_TRACE(jump ? "the clock jumps" : "no time passes");
            FakeFtdiChip& fake = jump ? Fake : timeless;
            FtdiLineBackend& backend = jump ? Backend : timelessBackend;
            int reads = 0;
            // The open's first read answers its first pin state; the timed transfers follow.
            fake.FailCall = [&](FakeFtdiCall call) {
                if (jump && call == FakeFtdiCall::Read && ++reads == 3) Clock.Advance(10'000'000);
                return false;
            };
            fake.FollowReading(reading.Rule);
            backend.SetChipClock(FactoryChipClockKHz);
            ASSERT_TRUE(backend.Open(Adapter));
            const std::int64_t rate = fake.BytesPerSecond();
            backend.Close();
            fake.FailCall = nullptr;

            EXPECT_EQ(backend.PinRate().MeasuredStatesPerSecond, 0) << "nothing measured is claimed";
            EXPECT_TRUE(SckPhasesFitTheChip(rate, FactoryChipClockKHz));
            EXPECT_EQ(rate * 64 / reading.StatesPerUnit, 400'000);
        }
    }
}

// A transfer that fails while the rate is being timed is trouble on the USB: the open fails and
// the adapter is let go.
TEST_F(FtdiPinRateTest, ATimedTransferThatFailsFailsTheOpen) {
    int reads = 0;
    Fake.FailCall = [&](FakeFtdiCall call) { return call == FakeFtdiCall::Read && ++reads == 2; };
    EXPECT_FALSE(Backend.Open(Adapter));
    EXPECT_EQ(Backend.LastFtdiOpenFailure(), FtdiOpenFailure::UsbError);
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Fake.HoldsReset());
}

// The first open of an adapter times it; every later one, whatever the chip clock, takes its
// value from that timing and sends no timed transfer, through another backend too. Another
// adapter (another serial number, on the same buses) is timed on its own.
TEST_F(FtdiPinRateTest, AnAdapterIsTimedOnceAndEveryLaterOpenDerivesItsValueForTheChipClock) {
    Fake.FollowReading(BitBangClockReading::SixteenTimes);
    FtdiUsbDevice other = FakeFtdiChip::Ft232r("B777", "1.5");
    Fake.Devices.push_back(other);
    const auto bytesOfAnOpen = [&](FtdiLineBackend& backend, const char* adapter, int chipClockKHz) {
        const std::uint64_t before = Fake.Counters().BytesWritten;
        backend.SetChipClock(chipClockKHz);
        EXPECT_TRUE(backend.Open(adapter));
        const std::uint64_t bytes = Fake.Counters().BytesWritten - before;
        EXPECT_TRUE(SckPhasesFitTheChip(Fake.BytesPerSecond(), chipClockKHz));
        EXPECT_NEAR(static_cast<double>(backend.PinRate().MeasuredStatesPerSecond), Fake.BytesPerSecond(),
                    Fake.BytesPerSecond() / 1000.0);
        backend.Close();
        return bytes;
    };
    const std::uint64_t first = bytesOfAnOpen(Backend, Adapter, 1'000);
    EXPECT_GT(first, 1'000u) << "the first open times transfers";
    const int timedAt = Backend.PinRate().TimedBaud;
    EXPECT_EQ(timedAt, Backend.PinRate().Baud);

    FtdiLineBackend another{Buses.NewContext()};
    for (const int chipClockKHz : {16'000, 1'000, 8'000}) {
        SCOPED_TRACE(chipClockKHz);
        EXPECT_LE(bytesOfAnOpen(chipClockKHz == 8'000 ? another : Backend, Adapter, chipClockKHz), 2u)
            << "nothing but the open state";
        EXPECT_EQ((chipClockKHz == 8'000 ? another : Backend).PinRate().TimedBaud, timedAt);
    }
    EXPECT_GT(bytesOfAnOpen(another, "FTDI FT232R B777", 1'000), 1'000u) << "another adapter, timed on its own";
}

// A libftdi whose arithmetic differs (it refuses values the chip type's divisors allow) answers
// -1: the backend takes the next slower value, as often as it must, and the adapter opens at a
// rate within the chip's limit. A rate request that fails on the USB fails the open as a USB
// error.
TEST_F(FtdiPinRateTest, AValueTheLibraryRefusesIsFollowedByASlowerOneAndOnlyTheUsbFailsTheOpen) {
    for (const int chipClockKHz : {1'000, 16'000}) {
        SCOPED_TRACE(chipClockKHz);
        // Refused: the safe value and every faster one, the value derived from the timing among
        // them.
        Fake.FollowReading(BitBangClockReading::SixteenTimes);
        const int safe = SafeBitBangBaud(FtdiChipType::FT232R, chipClockKHz);
        Fake.LibraryRefusesValue = [&](int value) { return value >= safe; };
        Fake.ResetCounters();
        Backend.SetChipClock(chipClockKHz);
        ASSERT_TRUE(Backend.Open(Adapter));
        EXPECT_GE(Fake.Counters().RefusedRates, 2u);
        EXPECT_LT(Backend.PinRate().Baud, safe);
        EXPECT_GT(Backend.PinRate().MeasuredStatesPerSecond, 0) << "the timing was not given up";
        EXPECT_TRUE(SckPhasesFitTheChip(Fake.BytesPerSecond(), chipClockKHz));
        Backend.Close();
        Fake.LibraryRefusesValue = nullptr;
    }

    Fake.FollowReading(BitBangClockReading::SixtyFourTimes);
    Fake.FailCall = [](FakeFtdiCall call) { return call == FakeFtdiCall::BaudRate; };
    EXPECT_FALSE(Backend.Open(Adapter));
    EXPECT_EQ(Backend.LastFtdiOpenFailure(), FtdiOpenFailure::UsbError);
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Fake.LeftInBitBang);
}

}  // namespace
