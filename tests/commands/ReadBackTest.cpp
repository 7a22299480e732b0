// Reading fuses and lock bits back against the virtual chips: a failure is told apart from the
// value 0xFF, every shipped device record reads its lock bits the way its chip answers them,
// and FuseValueWritten is what a fuse holds after WriteFuse.
#include "CommandFixture.h"
#include "device/DeviceParams.h"
#include "link/DeviceInstructions.h"
#include "link/IspInstructions.h"
#include "link/LockLevels.h"
#include "link/ReadBack.h"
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
        ASSERT_EQ(DeviceCanReadLockBits(), answers);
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
            EXPECT_EQ(Chip().Fuses()[fuse], FuseValueWritten(byte, fuse)) << fuse << " " << value;
        }
    }
    EXPECT_EQ(FuseValueWritten(0xFF, 1), 0xDF);
    EXPECT_EQ(FuseValueWritten(0x00, 1), 0x01);
    EXPECT_EQ(FuseValueWritten(0x00, 0), 0x00);
    EXPECT_EQ(FuseValueWritten(0xFF, 2), 0xFF);
}

}  // namespace
