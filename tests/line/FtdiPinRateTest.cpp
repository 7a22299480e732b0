// The FTDI adapter's pin rate, chosen at open from a timed transfer: whichever reading of the
// rate rule the adapter follows (64, 16 or 1 pin states a second per unit of the value given),
// each SCK phase lasts longer than the chip's clock needs, and no slower than that asks; a
// timing that makes no sense keeps the value that is safe under every reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "line/FtdiLineBackend.h"
#include "line/FtdiPinRate.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiChip.h"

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

class FtdiPinRateTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramClock(&Clock); }
    void TearDown() override { SetProgramClock(nullptr); }

    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip("ATmega328P"), Clock};
    FakeFtdiChip Fake{Chip, &Clock};
    FtdiLineBackend Backend{Fake};
};

TEST_F(FtdiPinRateTest, EveryReadingOfTheRateRuleGivesTheSameSckBound) {
    // The factory clock, a 128 kHz oscillator, crystals either side of 12 MHz, the fastest.
    for (const int chipClockKHz : {1'000, 128, 8'000, 11'059, 12'000, 16'000, 20'000, 32'000}) {
        std::optional<std::int64_t> sameRate;
        for (const Reading& reading : Readings) {
            SCOPED_TRACE(std::to_string(chipClockKHz) + " kHz, " + reading.Name);
            Fake.FollowReading(reading.Rule);
            Backend.SetChipClock(chipClockKHz);
            ASSERT_TRUE(Backend.Open(Adapter));
            const std::int64_t rate = Fake.BytesPerSecond();
            Backend.Close();

            EXPECT_TRUE(SckPhasesFitTheChip(rate, chipClockKHz)) << rate << " pin states a second";
            // What the user is told, within the clock's microseconds.
            EXPECT_NEAR(static_cast<double>(Backend.PinRate().MeasuredStatesPerSecond), rate, rate / 1000.0);
            // Not needlessly slow: three quarters of the chip's limit, or all the adapter can
            // give under this reading.
            const std::int64_t limit = std::int64_t{chipClockKHz} * 1000 / (chipClockKHz >= 12'000 ? 3 : 2);
            const std::int64_t reach = reading.StatesPerUnit * FastestBitBangBaud;
            EXPECT_GE(rate, std::min(limit * 3 / 4, reach));
            // Where the adapter can reach it, the rate does not depend on the reading (but for
            // the rounding of each reading's value).
            if (reach >= limit) {
                if (!sameRate) sameRate = rate;
                EXPECT_NEAR(static_cast<double>(rate), *sameRate, *sameRate / 1000.0);
            }
        }
    }
}

// The value that is safe under every reading is the one the adapter opens at and keeps when the
// timing makes no sense: no time at all, or a clock that jumped (a machine suspended) while the
// longer transfer ran. Under the fastest reading it gives the factory clock's rate.
TEST_F(FtdiPinRateTest, ATimingThatMakesNoSenseKeepsTheValueSafeUnderEveryReading) {
    FakeFtdiChip timeless{Chip};  // advances no clock: every transfer takes no time
    FtdiLineBackend timelessBackend{timeless};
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

}  // namespace
