// DTR and RTS set in one operation, and the order the chip needs on its pins: MOSI in place
// before SCK rises, MISO sampled while SCK is high. The chip counts every operation out of that
// order, so that a bit strategy can be shown to keep it.
#include <gtest/gtest.h>

#include "ChipOnPins.h"

namespace {

// An instruction with two operations per bit: SCK up, MISO sampled, SCK down together with the
// next bit's MOSI. Returns the bytes received.
std::array<std::uint8_t, 4> TwoOperationsPerBit(VirtualTarget& chip, std::array<std::uint8_t, 4> out) {
    std::array<std::uint8_t, 4> in{};
    chip.SetDtrRts((out[0] & 0x80) != 0, false);
    for (int k = 0; k < 32; ++k) {
        const int byte = k / 8, bit = 7 - k % 8;
        chip.SetRts(true);
        bool miso = false;
        chip.GetCts(miso);
        in[byte] = static_cast<std::uint8_t>(in[byte] | (miso ? 1 << bit : 0));
        const bool next = k < 31 && ((out[(k + 1) / 8] >> (7 - (k + 1) % 8)) & 1) != 0;
        chip.SetDtrRts(next, false);
    }
    return in;
}

TEST(VirtualTargetLineOrder, TwoOperationsPerBitInOrderAreUnderstoodWithoutViolation) {
    ChipOnPins chip("ATmega328P");
    chip.Chip.ResetCounters();
    EXPECT_EQ(TwoOperationsPerBit(chip.Chip, {0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    EXPECT_EQ(TwoOperationsPerBit(chip.Chip, {0x30, 0x00, 0x01, 0x00})[3], 0x95);
    const VirtualTargetCounters& count = chip.Chip.Counters();
    EXPECT_EQ(count.OrderViolations, 0u);
    EXPECT_EQ(count.RtsSets, 64u);
    EXPECT_EQ(count.CtsReads, 64u);
    EXPECT_EQ(count.DtrRtsSets, 2u * 33u);
}

TEST(VirtualTargetLineOrder, MosiChangedAsSckRisesIsAViolationAndTheChipTakesTheOldLevel) {
    ChipOnPins chip("ATmega328P");
    ASSERT_TRUE(chip.Spi.Enable());  // MOSI and SCK low now
    chip.Chip.ResetCounters();
    // 0xFF, its first bit sent as a change of MOSI together with the rising edge: the chip
    // keeps the level MOSI had, 0. Changing MOSI with the falling edge is in order.
    chip.Chip.SetDtrRts(true, true);
    chip.Chip.SetDtrRts(true, false);
    for (int bit = 1; bit < 8; ++bit) {
        chip.Chip.SetRts(true);
        chip.Chip.SetRts(false);
    }
    EXPECT_EQ(chip.Chip.Counters().OrderViolations, 1u);
    // In programming mode the chip echoes each byte during the next one.
    EXPECT_EQ(chip.Spi.Transfer(0x00), 0x7F);
}

TEST(VirtualTargetLineOrder, MisoSampledWithSckLowIsAViolationWhileResetIsHeld) {
    ChipOnPins chip("ATmega328P");
    bool miso = false;
    chip.Chip.GetCts(miso);  // SCK low, reset held
    EXPECT_EQ(chip.Chip.Counters().OrderViolations, 1u);
    chip.Chip.SetRts(true);
    chip.Chip.GetCts(miso);
    chip.Chip.SetRts(false);
    EXPECT_EQ(chip.Chip.Counters().OrderViolations, 1u);
    chip.Spi.HoldReset(false);  // the programming interface is off: nothing to be out of order
    chip.Chip.GetCts(miso);
    EXPECT_EQ(chip.Chip.Counters().OrderViolations, 1u);
}

}  // namespace
