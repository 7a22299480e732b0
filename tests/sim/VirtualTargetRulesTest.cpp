// The data sheets' rules for entering programming mode, as the virtual chip keeps them when
// told to: no bit taken for 20 ms after reset, a frame a few bits off when the port opens, and an
// empty socket where nothing answers.
#include <gtest/gtest.h>

#include <array>

#include "ChipOnPins.h"

namespace {

TEST(VirtualTargetRules, TheEnableDelayStartsAtEveryReset) {
    ChipOnPins chip("ATmega328P");
    chip.Chip.SetRules(DataSheetRules());
    chip.Spi.End();
    ASSERT_TRUE(chip.Spi.Begin());
    EXPECT_FALSE(chip.Spi.Enable());
    chip.Clock.Advance(19'999);
    EXPECT_FALSE(chip.Spi.Enable());
    EXPECT_EQ(chip.Chip.Counters().Instructions, 0u) << "bits taken within the delay";
    chip.Clock.Advance(1);
    EXPECT_TRUE(chip.Spi.Enable());

    // A RESET pulse starts the delay again.
    chip.Spi.HoldReset(false);
    chip.Spi.HoldReset(true);
    EXPECT_FALSE(chip.Spi.Enable());
    chip.Clock.Advance(20'000);
    EXPECT_TRUE(chip.Spi.Enable());
}

TEST(VirtualTargetRules, TheKindChipTakesBitsAtOnce) {
    ChipOnPins chip("ATmega328P");
    EXPECT_TRUE(chip.Spi.Enable());
}

class OpenGlitch : public ::testing::TestWithParam<int> {};

// The frame is exactly the given bits off: the same frame sent again never fits, 32 - bits SCK
// pulses bring it in step and one fewer does not; a RESET pulse puts it right; the next open
// brings the glitch back.
TEST_P(OpenGlitch, PutsTheFrameOffUntilAResetPulse) {
    const int bits = GetParam();
    VirtualTargetRules rules;
    rules.OpenGlitchBits = bits;
    {
        ChipOnPins chip("ATmega8");
        chip.Chip.SetRules(rules);
        chip.Spi.End();
        ASSERT_TRUE(chip.Spi.Begin());
        for (int send = 0; send < 3; ++send) EXPECT_FALSE(chip.Spi.Enable()) << send;
        for (int pulse = 0; pulse < 32 - bits - 1; ++pulse) chip.Spi.PulseSck();
        EXPECT_FALSE(chip.Spi.Enable());
        chip.Spi.End();
        ASSERT_TRUE(chip.Spi.Begin());
        for (int pulse = 0; pulse < 32 - bits; ++pulse) chip.Spi.PulseSck();
        EXPECT_TRUE(chip.Spi.Enable());
    }
    ChipOnPins chip("ATmega8");
    chip.Chip.SetRules(rules);
    chip.Spi.End();
    ASSERT_TRUE(chip.Spi.Begin());
    chip.Spi.HoldReset(false);
    chip.Spi.HoldReset(true);
    EXPECT_TRUE(chip.Spi.Enable());
    chip.Spi.End();
    ASSERT_TRUE(chip.Spi.Begin());
    EXPECT_FALSE(chip.Spi.Enable()) << "the next open glitches again";
}

INSTANTIATE_TEST_SUITE_P(Bits, OpenGlitch, ::testing::Range(1, 8));

TEST(VirtualTargetRules, AnEmptySocketReadsEveryBitAsOneAndTakesNothing) {
    ChipOnPins chip("ATmega328P");
    chip.Chip.SetAbsent(true);
    EXPECT_EQ(chip.Spi.Instruction(0xAC, 0x53, 0x00, 0x00), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
    EXPECT_EQ(chip.Chip.Counters().Instructions, 0u);
}

}  // namespace
