// The fuse and lock operations that the fuse panel, the Program command and the command-line
// front end share, against the virtual chips: nothing is sent for a fuse the device has no
// instruction for, a failure is never a value, the guard's byte is the one reported as sent,
// and a read-back that differs is told apart from a write that did not happen.
#include <optional>
#include <string>

#include "CommandFixture.h"
#include "commands/FuseCommands.h"
#include "device/DeviceParams.h"
#include "device/SelectedFuseLayout.h"

namespace {

enum class ChipState { Plain, KnownLayout, FusesLocked, KnownLayoutFusesLocked, NoProgrammingMode };

class FuseCommandsTest : public CommandTest {
protected:
    void Prepare(const std::string& device, ChipState state)
    {
        SelectDevice(device);
        Chip().SetUnusedFuseBitsReadOne(true);
        if (state == ChipState::KnownLayout || state == ChipState::KnownLayoutFusesLocked)
            SelectFuseLayout("/nonexistent/FuseBits.ini", device, DeviceParams.Signature);
        if (state == ChipState::FusesLocked || state == ChipState::KnownLayoutFusesLocked)
            Chip().LockBits() = 0xFE;  // LB1 protects the fuses
        if (state == ChipState::NoProgrammingMode)
            Chip().FailProgrammingEnables(-1);
    }
    void TearDown() override { SelectedFuseLayout.reset(); }
};

TEST_F(FuseCommandsTest, WriteOneFuseTellsEachOutcomeWithTheByteSentAndReadBack)
{
    struct Case {
        const char* Name;
        const char* Device;
        ChipState State;
        int Fuse;
        std::uint8_t Value;
        FuseWriteOutcome Outcome;
        std::uint8_t Sent;
        std::optional<std::uint8_t> ReadBack;  // checked where the chip was read
        bool UnusedBitsMayDiffer;
    };
    const Case cases[] = {
        {"low fuse taken as given", "ATmega328P", ChipState::Plain, 0, 0xE2, FuseWriteOutcome::Written, 0xE2, 0xE2, false},
        // Without the layout the classic forcing of the high fuse keeps SPIEN programmed.
        {"high fuse guarded", "ATmega328P", ChipState::Plain, 1, 0xFF, FuseWriteOutcome::Written, 0xDF, 0xDF, false},
        // Bits 7..3 of the extended fuse do not exist and read 1: not a failure where the layout is known.
        {"missing bits read 1", "ATmega328P", ChipState::KnownLayout, 2, 0x05, FuseWriteOutcome::Written, 0x05, 0xFD, false},
        {"locked, layout unknown", "ATmega328P", ChipState::FusesLocked, 0, 0x00, FuseWriteOutcome::Differs, 0x00, 0x62, true},
        {"locked, layout known", "ATmega328P", ChipState::KnownLayoutFusesLocked, 0, 0x00, FuseWriteOutcome::Differs, 0x00, 0x62, false},
        {"no programming mode", "ATmega328P", ChipState::NoProgrammingMode, 0, 0xE2, FuseWriteOutcome::NotSent, 0xE2, std::nullopt, false},
        {"device without fuse instructions", "AT90S1200", ChipState::Plain, 0, 0xE2, FuseWriteOutcome::NotWritable, 0xE2, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(c.Device, c.State);
        Chip().Fuses()[0] = 0x62;
        const FuseWriteResult result = WriteOneFuse(Host, c.Value, c.Fuse);
        EXPECT_EQ(result.Outcome, c.Outcome);
        EXPECT_EQ(result.Sent, c.Sent);
        if (c.ReadBack) {
            EXPECT_EQ(result.ReadBack, *c.ReadBack);
        }
        EXPECT_EQ(result.UnusedBitsMayDiffer, c.UnusedBitsMayDiffer);
        if (c.Outcome == FuseWriteOutcome::NotWritable) {
            EXPECT_EQ(Chip().Counters().Opens, 0u) << "nothing may be sent for a fuse with no instruction";
        }
        EXPECT_FALSE(Chip().IsOpen());
        EXPECT_FALSE(Host.InProgMode);
        SelectedFuseLayout.reset();
    }
}

TEST_F(FuseCommandsTest, ReadOneFuseNeverGivesAFailureAsAValue)
{
    struct Case {
        const char* Device;
        ChipState State;
        FuseReadOutcome Outcome;
    };
    const Case cases[] = {
        {"ATmega328P", ChipState::Plain, FuseReadOutcome::Read},
        {"ATmega328P", ChipState::NoProgrammingMode, FuseReadOutcome::Failed},
        {"AT90S1200", ChipState::Plain, FuseReadOutcome::NotReadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device);
        Prepare(c.Device, c.State);
        Chip().Fuses()[2] = 0xFF;  // a real value, not a sign of failure
        const FuseReadResult result = ReadOneFuse(Host, 2);
        EXPECT_EQ(result.Outcome, c.Outcome);
        if (c.Outcome == FuseReadOutcome::Read) {
            EXPECT_EQ(result.Value, 0xFF);
        }
        if (c.Outcome == FuseReadOutcome::NotReadable) {
            EXPECT_EQ(Chip().Counters().Opens, 0u);
        }
        EXPECT_FALSE(Chip().IsOpen());
    }
}

// Only the fuses the chip has are read: the ATtiny13's layout names no extended fuse, and its
// place stays 0xFF whatever the chip would answer there.
TEST_F(FuseCommandsTest, ReadChipFusesReadsTheFusesTheChipHasInOneStay)
{
    struct Case {
        const char* Device;
        ChipState State;
        int Count;
        bool Read;
        std::array<std::uint8_t, FuseCount> Values;
    };
    const Case cases[] = {
        {"ATmega328P", ChipState::Plain, 3, true, {0x11, 0xFE, 0xFD}},
        {"ATtiny13", ChipState::KnownLayout, 2, true, {0x11, 0xFE, 0xFF}},
        {"ATmega328P", ChipState::NoProgrammingMode, 3, false, {0xFF, 0xFF, 0xFF}},
        {"AT90S1200", ChipState::Plain, 0, true, {0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device);
        Prepare(c.Device, c.State);
        Chip().Fuses()[0] = 0x11;
        Chip().Fuses()[1] = 0xFE;
        Chip().Fuses()[2] = 0xFD;
        EXPECT_EQ(ChipFuseCount(Host.Session()), c.Count);
        const std::uint64_t enables = Chip().Counters().ProgrammingEnables;
        const ChipFusesResult result = ReadChipFuses(Host);
        EXPECT_EQ(result.Count, c.Count);
        EXPECT_EQ(result.Read, c.Read);
        EXPECT_EQ(result.Values, c.Values);
        if (c.Read) {
            EXPECT_EQ(Chip().Counters().ProgrammingEnables, enables + 1) << "one stay in programming mode";
        }
        EXPECT_FALSE(Chip().IsOpen());
        SelectedFuseLayout.reset();
    }
}

TEST_F(FuseCommandsTest, TheFirstUnwritableFuseAskedForIsFoundBeforeAnythingIsSent)
{
    SelectDevice("ATmega328P");
    EXPECT_EQ(FirstUnwritableFuse(Host.Session(), {true, true, true}), std::nullopt);
    SelectDevice("AT90S1200");
    EXPECT_EQ(FirstUnwritableFuse(Host.Session(), {false, false, false}), std::nullopt);
    EXPECT_EQ(FirstUnwritableFuse(Host.Session(), {false, true, true}), std::optional<int>(1));
    EXPECT_EQ(Chip().Counters().Opens, 0u);
}

TEST_F(FuseCommandsTest, ComparingFusesReadBackListsTheWrittenOnesThatDiffer)
{
    SelectDevice("ATmega328P");
    const std::array<std::optional<std::uint8_t>, FuseCount> wanted{0xE2, std::nullopt, 0x05};
    // Without the layout every bit counts: the extended fuse's missing bits reading 1 differ.
    const FuseReadBackComparison unknown = CompareFusesReadBack(Host.Session(), wanted, {0xE2, 0x00, 0xFD});
    EXPECT_EQ(unknown.Differing, std::vector<int>{2});
    EXPECT_TRUE(unknown.UnusedBitsMayDiffer);
    // A fuse not written is never compared, whatever it holds.
    EXPECT_TRUE(CompareFusesReadBack(Host.Session(), wanted, {0xE2, 0x00, 0x05}).Differing.empty());

    SelectFuseLayout("/nonexistent/FuseBits.ini", "ATmega328P", DeviceParams.Signature);
    EXPECT_TRUE(CompareFusesReadBack(Host.Session(), wanted, {0xE2, 0x00, 0xFD}).Differing.empty());
    const FuseReadBackComparison known = CompareFusesReadBack(Host.Session(), wanted, {0x62, 0x00, 0xFC});
    EXPECT_EQ(known.Differing, (std::vector<int>{0, 2}));
    EXPECT_FALSE(known.UnusedBitsMayDiffer);
    SelectedFuseLayout.reset();
}

TEST_F(FuseCommandsTest, ALockLevelIsTakenOnlyWhereTheChipHoldsItOrCannotTell)
{
    struct Case {
        const char* Name;
        const char* Device;
        ChipState State;
        std::uint8_t LockByte;  // before the write
        int Level;
        LockWriteCheck Check;
        bool Taken;
    };
    const Case cases[] = {
        {"written", "ATmega328P", ChipState::Plain, 0xFF, 1, LockWriteCheck::Written, true},
        {"device cannot read lock bits", "AT90S1200", ChipState::Plain, 0xFF, 1, LockWriteCheck::Unchecked, true},
        // A lower level on a locked chip changes nothing without a chip erase.
        {"lower level on a locked chip", "ATmega328P", ChipState::Plain, 0xFC, 0, LockWriteCheck::Differs, false},
        {"no programming mode", "ATmega328P", ChipState::NoProgrammingMode, 0xFF, 1, LockWriteCheck::NotSent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(c.Device, c.State);
        Chip().LockBits() = c.LockByte;
        const LockWriteResult result = WriteLockLevel(Host, c.Level);
        EXPECT_EQ(result.Check, c.Check);
        EXPECT_EQ(result.Taken, c.Taken);
        EXPECT_FALSE(Chip().IsOpen());
        EXPECT_FALSE(Host.InProgMode);
    }
}

}  // namespace
