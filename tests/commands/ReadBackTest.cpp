// Reading fuses and lock bits back against the virtual chips: a failure is told apart from the
// value 0xFF, every shipped device record reads its lock bits the way its chip answers them,
// and FuseValueWritten is what a fuse holds after WriteFuse.
#include "CommandFixture.h"
#include "commands/ReadBack.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceParams.h"
#include "device/LockLevels.h"
#include "device/SelectedFuseLayout.h"
#include "isp/IspInstructions.h"
#include "sim/ChipCatalogue.h"
#include "tests/support/ShippedDevices.h"

namespace {

using ReadBackTest = CommandTest;

TEST_F(ReadBackTest, AFuseReadTellsAFailureFromTheValueFF)
{
    SelectDevice("ATmega328P");
    Chip().Fuses()[2] = 0xFF;
    EXPECT_EQ(ReadFuseChecked(Host, 2), std::optional<std::uint8_t>(0xFF));
    EXPECT_EQ(ReadFuseChecked(Host, 3), std::nullopt);

    Chip().FailProgrammingEnables(-1);
    EXPECT_EQ(ReadFuseChecked(Host, 0), std::nullopt);
    Chip().FailProgrammingEnables(0);
    Host.Port = "/dev/ttyNOWHERE";
    EXPECT_EQ(ReadFuseChecked(Host, 0), std::nullopt);
    EXPECT_FALSE(Chip().IsOpen());
    EXPECT_FALSE(Host.InProgMode);
}

// Each shipped record defines Read Lock Bits exactly where its chip answers it, and reads LB1
// and LB2 where that chip puts them, whatever the other bits of the answer hold.
TEST_F(ReadBackTest, EveryShippedDeviceReadsItsLockBitsAsItsChipAnswers)
{
    struct Pattern {
        std::uint8_t OnChip;  // the sim's lock byte: bit 0 LB1, bit 1 LB2, 0 programmed
        std::uint8_t Read;    // LockLevelValues' form
    };
    const Pattern patterns[] = {{0xFF, 0x03}, {0xFE, 0x02}, {0xFD, 0x01}, {0xFC, 0x00}, {0xC0, 0x00}, {0x3F, 0x03}};
    for (const std::string& device : ShippedDeviceNames()) {
        SCOPED_TRACE(device);
        SelectDevice(device);
        const bool answers = FindCatalogueChip(device)->LockRead != LockReadStyle::None;
        ASSERT_EQ(DeviceCanReadLockBits(DeviceParams), answers);
        for (const Pattern& pattern : patterns) {
            Chip().LockBits() = pattern.OnChip;
            const std::optional<std::uint8_t> read = ReadLockBits(Host);
            if (answers) {
                EXPECT_EQ(read, std::optional<std::uint8_t>(pattern.Read)) << int(pattern.OnChip);
            } else {
                EXPECT_EQ(read, std::nullopt);
            }
        }
        if (!answers) {
            EXPECT_EQ(Chip().Counters().Opens, 0u);
        }
        EXPECT_FALSE(Chip().IsOpen());
    }
}

TEST_F(ReadBackTest, LockBitsWrittenForALevelReadBackAsThatLevel)
{
    for (const char* device : {"ATmega328P", "AT90S4433", "ATtiny12"}) {
        for (std::size_t level = 0; level < LockLevelValues.size(); ++level) {
            SCOPED_TRACE(std::string(device) + " level " + std::to_string(level));
            SelectDevice(device);
            ASSERT_TRUE(WriteLockBits(Host, static_cast<int>(level)));
            EXPECT_EQ(ReadLockBits(Host), std::optional<std::uint8_t>(LockLevelValues[level]));
        }
    }
    SelectDevice("ATmega328P");
    Chip().FailProgrammingEnables(-1);
    EXPECT_EQ(ReadLockBits(Host), std::nullopt);
}

TEST_F(ReadBackTest, AFuseHoldsFuseValueWrittenAfterWriteFuse)
{
    SelectDevice("ATmega328P");
    for (int fuse = 0; fuse < 3; ++fuse) {
        for (int value = 0; value < 256; value += 17) {
            const auto byte = static_cast<std::uint8_t>(value);
            ASSERT_TRUE(WriteFuse(Host, byte, fuse));
            EXPECT_EQ(Chip().Fuses()[fuse], FuseValueWritten(Host.Session(), byte, fuse)) << fuse << " " << value;
        }
    }
    EXPECT_EQ(FuseValueWritten(Host.Session(), 0xFF, 1), 0xDF);
    EXPECT_EQ(FuseValueWritten(Host.Session(), 0x00, 1), 0x01);
    EXPECT_EQ(FuseValueWritten(Host.Session(), 0x00, 0), 0x00);
    EXPECT_EQ(FuseValueWritten(Host.Session(), 0xFF, 2), 0xFF);
}

// Every fuse a shipped device can write, written and read back on a chip whose missing fuse bits
// read 1, in both transfer ways: only the bits the chip has are compared, and the byte comes back
// as the chip holds it. A device without serial fuse instructions sends nothing.
TEST_F(ReadBackTest, EveryWritableFuseReadsBackAsWrittenOnAChipWhoseMissingBitsReadOne)
{
    const std::filesystem::path noFile = "/nonexistent/FuseBits.ini";  // the built-in copy serves
    for (const std::string& device : ShippedDeviceNames()) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(device + (fast ? " fast" : " classic"));
            SelectDevice(device);
            Host.Settings.FastTransfers = fast;
            Chip().SetUnusedFuseBitsReadOne(true);
            SelectFuseLayout(noFile, device, DeviceParams.Signature);
            for (int fuse = 0; fuse < 3; ++fuse) {
                if (!DeviceCanWriteFuse(DeviceParams, fuse)) {
                    EXPECT_EQ(WriteFuseChecked(Host, 0x00, fuse), FuseWriteCheck::NotSent);
                    continue;
                }
                if (SelectedFuseLayout && !SelectedFuseLayout->Fuse(fuse)) continue;  // a fuse it lacks
                for (const std::uint8_t value : {0x00, 0x05, 0xAA, 0xFF}) {
                    std::uint8_t back = 0;
                    EXPECT_EQ(WriteFuseChecked(Host, value, fuse, &back), FuseWriteCheck::Written)
                        << "fuse " << fuse << " value " << int(value) << " read " << int(back);
                    const std::uint8_t compared = ComparedFuseBits(Host.Session(), fuse);
                    EXPECT_NE(compared, 0);
                    EXPECT_EQ(back & compared, FuseValueWritten(Host.Session(), value, fuse) & compared);
                }
            }
            if (!DeviceCanWriteFuse(DeviceParams, 0) && !DeviceCanReadFuse(DeviceParams, 0)) {
                EXPECT_EQ(ReadFuseChecked(Host, 0), std::nullopt);
                EXPECT_EQ(Chip().Counters().Opens, 0u) << "nothing is sent for a fuse without instructions";
            }
            EXPECT_FALSE(Chip().IsOpen());
        }
    }
    SelectedFuseLayout.reset();
}

// The value most ATmega328P guides give for the extended fuse: bits 7..3 do not exist and read 1.
TEST_F(ReadBackTest, TheMega328PExtendedFuseWritten05ReadsFDAndCountsAsWritten)
{
    SelectDevice("ATmega328P");
    SelectFuseLayout("/nonexistent/FuseBits.ini", "ATmega328P", DeviceParams.Signature);
    Chip().SetUnusedFuseBitsReadOne(true);
    std::uint8_t back = 0;
    EXPECT_EQ(WriteFuseChecked(Host, 0x05, 2, &back), FuseWriteCheck::Written);
    EXPECT_EQ(back, 0xFD);
    // A bit the chip has that did not take is still a failure.
    Chip().LockBits() = 0xFE;  // LB1 protects the fuses
    EXPECT_EQ(WriteFuseChecked(Host, 0x04, 2, &back), FuseWriteCheck::Differs);
    EXPECT_EQ(back, 0xFD);

    // Without the chip's layout every bit is compared, as before.
    SelectedFuseLayout.reset();
    EXPECT_TRUE(FuseBitsUnknown(Host.Session(), 2));
    EXPECT_EQ(ComparedFuseBits(Host.Session(), 2), 0xFF);
    EXPECT_FALSE(FuseReadsAsWritten(Host.Session(), 0xFD, 0x05, 2));
}

// The classic AT90S parts take their fuse bits where their data sheets put them; the usual form
// (the value in the fourth byte) would leave the AT90S4433's five bits all programmed.
TEST_F(ReadBackTest, TheAt90sFusesGoWhereTheirChipsTakeThem)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "classic");
        Host.Settings.FastTransfers = fast;
        SelectDevice("AT90S4433");
        SelectFuseLayout("/nonexistent/FuseBits.ini", "AT90S4433", DeviceParams.Signature);
        for (const std::uint8_t value : {0xDA, 0xC5, 0xDF}) {
            std::uint8_t back = 0;
            EXPECT_EQ(WriteFuseChecked(Host, value, 0, &back), FuseWriteCheck::Written) << int(value);
            EXPECT_EQ(Chip().Fuses()[0] & 0x1F, value & 0x1F) << int(value);
            EXPECT_EQ(back, value) << "SPIEN reads programmed, the two bits above it 1";
        }

        SelectDevice("AT90S8535");
        SelectFuseLayout("/nonexistent/FuseBits.ini", "AT90S8535", DeviceParams.Signature);
        const auto fstrt = SelectedFuseLayout->Find("FSTRT");
        ASSERT_TRUE(fstrt);
        for (const bool programmed : {true, false}) {
            const std::uint8_t value = WithFuseBit(0xFF, fstrt->Bit, programmed);
            std::uint8_t back = 0;
            EXPECT_EQ(WriteFuseChecked(Host, value, 0, &back), FuseWriteCheck::Written);
            EXPECT_EQ(Chip().Fuses()[0] & 0x01, programmed ? 0 : 1);
            EXPECT_EQ(back, WithFuseBit(value, SelectedFuseLayout->Find("SPIEN")->Bit, true));
        }
    }
    SelectedFuseLayout.reset();
}

}  // namespace
