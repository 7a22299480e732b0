// The chip at its pins: reset, programming enable and step, the SPI timing, fault injection
// and the operation counters.
#include <gtest/gtest.h>

#include "ChipOnPins.h"

namespace {

TEST(VirtualTargetPins, ProgrammingEnableEchoesInStepAndThenBytesEchoPreviousOnes) {
    ChipOnPins chip("ATmega328P");
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
    auto answer = chip.Spi.Instruction(0xAC, 0x53, 0x00, 0x00);
    EXPECT_EQ(answer[2], 0x53);
    EXPECT_TRUE(chip.Chip.InProgrammingMode());

    // In programming mode each byte comes back during the next one; a read answers in the fourth.
    answer = chip.Spi.Instruction(0x30, 0x00, 0x01, 0x00);
    EXPECT_EQ(answer[1], 0x30);
    EXPECT_EQ(answer[2], 0x00);
    EXPECT_EQ(answer[3], 0x95);
}

TEST(VirtualTargetPins, BeforeProgrammingEnableTheChipAnswersNothing) {
    ChipOnPins chip("ATmega328P");
    EXPECT_EQ(chip.Spi.Read(0x30, 0x00, 0x00), 0x00);
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
}

TEST(VirtualTargetPins, NoEchoWhileResetIsReleased) {
    ChipOnPins chip("ATmega328P");
    chip.Spi.HoldReset(false);
    EXPECT_FALSE(chip.Spi.Enable());
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
    EXPECT_EQ(chip.Chip.Counters().Instructions, 0u);
}

TEST(VirtualTargetPins, LeavingResetEndsProgrammingMode) {
    ChipOnPins chip("ATmega328P");
    ASSERT_TRUE(chip.Spi.Enable());
    chip.Spi.HoldReset(false);
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
    chip.Spi.HoldReset(true);
    EXPECT_EQ(chip.Spi.Read(0x30, 0x00, 0x00), 0x00);  // not enabled again by itself
    EXPECT_TRUE(chip.Spi.Enable());
}

TEST(VirtualTargetPins, AStraySckPulsePutsTheChipOutOfStepUntilReset) {
    ChipOnPins chip("ATmega328P");
    chip.Spi.PulseSck();
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(chip.Spi.Enable()) << attempt;

    // 31 more pulses bring the instruction boundary back in step (the classic resync) ...
    for (int pulse = 0; pulse < 31; ++pulse) chip.Spi.PulseSck();
    EXPECT_TRUE(chip.Spi.Enable());

    // ... and so does a reset pulse.
    chip.Spi.PulseSck();
    chip.Spi.HoldReset(false);
    chip.Spi.HoldReset(true);
    EXPECT_TRUE(chip.Spi.Enable());
}

TEST(VirtualTargetPins, MisoChangesAfterTheFallingEdgeOnly) {
    ChipOnPins chip("ATmega328P");
    ASSERT_TRUE(chip.Spi.Enable());
    chip.Spi.Transfer(0x30);
    chip.Spi.Transfer(0x00);
    chip.Spi.Transfer(0x01);
    // The answer 0x95 = 1001 0101: bit 7 is on MISO before the first rising edge of the byte.
    bool miso = false;
    ASSERT_TRUE(chip.Chip.GetCts(miso));
    EXPECT_TRUE(miso);
    chip.Chip.SetDtr(false);
    chip.Chip.SetRts(true);
    chip.Chip.GetCts(miso);
    EXPECT_TRUE(miso) << "changed on the rising edge";
    chip.Chip.SetRts(false);
    chip.Chip.GetCts(miso);
    EXPECT_FALSE(miso) << "bit 6 after the falling edge";
}

TEST(VirtualTargetPins, ProgrammingEnableFailuresThenEcho) {
    ChipOnPins chip("ATtiny13");
    chip.Chip.FailProgrammingEnables(2);
    EXPECT_FALSE(chip.Spi.Enable());
    EXPECT_FALSE(chip.Spi.Enable());
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
    EXPECT_TRUE(chip.Spi.Enable());
    EXPECT_EQ(chip.Chip.Counters().ProgrammingEnables, 1u);
}

TEST(VirtualTargetPins, AChipThatNeverEchoes) {
    ChipOnPins chip("ATtiny13");
    chip.Chip.FailProgrammingEnables(-1);
    for (int attempt = 0; attempt < 40; ++attempt) ASSERT_FALSE(chip.Spi.Enable());
    EXPECT_EQ(chip.Spi.Read(0x30, 0x00, 0x00), 0x00);
}

TEST(VirtualTargetPins, StuckMiso) {
    ChipOnPins chip("ATmega8");
    ASSERT_TRUE(chip.Spi.Enable());
    chip.Chip.SetStuckMiso(true);
    EXPECT_EQ(chip.Spi.Instruction(0x30, 0x00, 0x00, 0x00), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    chip.Chip.SetStuckMiso(false);
    EXPECT_EQ(chip.Spi.Instruction(0xAC, 0x53, 0x00, 0x00), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    chip.Chip.SetStuckMiso(std::nullopt);
    EXPECT_EQ(chip.Spi.Read(0x30, 0x00, 0x00), 0x1E);
}

TEST(VirtualTargetPins, LineFailsAfterNOperations) {
    VirtualClock clock;
    VirtualTarget chip(*FindCatalogueChip("ATmega8"), clock);
    chip.FailLineAfter(3);
    EXPECT_TRUE(chip.Open("Simulator"));
    EXPECT_TRUE(chip.SetDtr(false));
    EXPECT_TRUE(chip.SetRts(false));
    EXPECT_FALSE(chip.SetBreak(true));
    bool miso = true;
    EXPECT_FALSE(chip.GetCts(miso));
    EXPECT_FALSE(chip.Purge());
    EXPECT_TRUE(miso) << "a failed read leaves the caller's value alone";
    chip.Close();
    EXPECT_FALSE(chip.Open("Simulator")) << "the dead line stays dead";
    chip.FailLineAfter(std::nullopt);
    EXPECT_TRUE(chip.Open("Simulator"));
    EXPECT_TRUE(chip.SetBreak(true));
}

TEST(VirtualTargetPins, OpenRefusedAndOperationsOnAClosedLineFail) {
    VirtualClock clock;
    VirtualTarget chip(*FindCatalogueChip("ATmega8"), clock);
    bool miso = false;
    EXPECT_FALSE(chip.SetDtr(true));
    EXPECT_FALSE(chip.SetRts(true));
    EXPECT_FALSE(chip.SetBreak(true));
    EXPECT_FALSE(chip.GetCts(miso));
    chip.RefuseOpen(true);
    EXPECT_FALSE(chip.Open("Simulator"));
    chip.RefuseOpen(false);
    EXPECT_TRUE(chip.Open("Simulator"));
    EXPECT_FALSE(chip.Open("Simulator")) << "the port is held exclusively";
}

TEST(VirtualTargetPins, ClosingReleasesReset) {
    ChipOnPins chip("ATmega8");
    ASSERT_TRUE(chip.Spi.Enable());
    chip.Chip.Close();
    EXPECT_FALSE(chip.Chip.InProgrammingMode());
    EXPECT_FALSE(chip.Chip.IsOpen());
}

TEST(VirtualTargetPins, CountsLineOperationsAndInstructions) {
    ChipOnPins chip("ATmega8");
    ASSERT_TRUE(chip.Spi.Enable());
    chip.Chip.ResetCounters();
    chip.Spi.Read(0x30, 0x00, 0x00);
    const VirtualTargetCounters& count = chip.Chip.Counters();
    EXPECT_EQ(count.LineOperations, 128u);
    EXPECT_EQ(count.DtrSets, 32u);
    EXPECT_EQ(count.RtsSets, 64u);
    EXPECT_EQ(count.CtsReads, 32u);
    EXPECT_EQ(count.Instructions, 1u);
}

}  // namespace
