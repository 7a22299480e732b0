// The Simulator port: a chip per device name, and the state file that keeps one chip between
// runs.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "SpiMaster.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimStateFile.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

class SimulatorPortTest : public ::testing::Test {
protected:
    VirtualClock Clock;
    ScratchDirectory Scratch;
    fs::path StateFile = Scratch.File("chip.state");
};

TEST_F(SimulatorPortTest, OneChipPerDeviceNameWithoutRegardToCase) {
    SimulatorPort port(Clock);
    VirtualTarget& chip = port.TargetFor("ATmega328P", DeviceParams);
    chip.Flash()[0] = 0x12;
    EXPECT_EQ(&port.TargetFor("atmega328p", DeviceParams), &chip);
    EXPECT_EQ(port.TargetFor("ATmega328P", DeviceParams).Flash()[0], 0x12) << "memories last";
    EXPECT_NE(&port.TargetFor("ATmega8", DeviceParams), &chip);
    EXPECT_EQ(chip.Chip().Name, "ATmega328P");
}

// An empty socket kept in a state file stays on the line whatever device is selected, answers
// nothing (MISO reads 1), and is written back as it was read.
TEST_F(SimulatorPortTest, AStateFileCanKeepAnEmptySocket) {
    const std::string text = "Pelorix simulated chip 1\nchip none\nend\n";
    WriteText(StateFile, text);
    SimulatorPort port(Clock);
    ASSERT_TRUE(port.LoadState(StateFile));
    for (const char* device : {"ATmega328P", "AT90S2313"}) {
        VirtualTarget& socket = port.TargetFor(device, DeviceParams);
        EXPECT_TRUE(socket.IsAbsent()) << device;
        SpiMaster spi(socket);
        ASSERT_TRUE(spi.Begin());
        EXPECT_EQ(spi.Instruction(0xAC, 0x53, 0x00, 0x00), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
        spi.End();
    }
    ASSERT_TRUE(port.SaveState(StateFile));
    EXPECT_EQ(ReadText(StateFile), text);
}

// The "Simulator (no chip)" port's socket is not the port's chip: it is never what a state file
// keeps.
TEST_F(SimulatorPortTest, TheNoChipPortIsAnEmptySocketBesideTheChips) {
    SimulatorPort port(Clock);
    port.HoldOneChip();
    VirtualTarget& chip = port.TargetFor("ATmega8", DeviceParams);
    EXPECT_TRUE(port.EmptySocket().IsAbsent());
    EXPECT_FALSE(chip.IsAbsent());
    EXPECT_EQ(&port.EmptySocket(), &port.EmptySocket());
    EXPECT_EQ(port.KeptChip(), &chip);
}

TEST_F(SimulatorPortTest, ADeviceTheCatalogueLacksIsModelledOnItsRecord) {
    SimulatorPort port(Clock);
    TDeviceParams params;
    params.Signature = 0x01441E;
    params.CodeMemory = 2048;
    VirtualTarget& chip = port.TargetFor("My Chip", params);
    EXPECT_EQ(chip.Chip().Signature, (std::array<std::uint8_t, 3>{0x1E, 0x44, 0x01}));
    EXPECT_EQ(chip.Flash().size(), 2048u);
}

TEST_F(SimulatorPortTest, StateRoundTripKeepsTheChipWhateverDeviceIsSelectedLater) {
    {
        SimulatorPort port(Clock);
        VirtualTarget& chip = port.TargetFor("ATmega328P", DeviceParams);
        chip.Flash()[0] = 0x0C;
        chip.Flash()[0x7FFF] = 0x94;
        chip.Eeprom()[3] = 0x00;
        chip.Fuses() = {0xE2, 0xD1, 0xFD};
        chip.LockBits() = 0xFC;
        ASSERT_TRUE(port.SaveState(StateFile));
    }
    SimulatorPort port(Clock);
    ASSERT_TRUE(port.LoadState(StateFile));
    VirtualTarget& chip = port.TargetFor("ATmega8", DeviceParams);
    EXPECT_EQ(chip.Chip().Name, "ATmega328P") << "a loaded chip stays that chip";
    std::vector<std::uint8_t> flash(32768, 0xFF);
    flash[0] = 0x0C;
    flash[0x7FFF] = 0x94;
    EXPECT_EQ(chip.Flash(), flash);
    EXPECT_EQ(chip.Eeprom()[3], 0x00);
    EXPECT_EQ(chip.Eeprom()[4], 0xFF);
    EXPECT_EQ(chip.Fuses(), (std::array<std::uint8_t, 3>{0xE2, 0xD1, 0xFD}));
    EXPECT_EQ(chip.LockBits(), 0xFC);

    // Through the pins it answers as the saved chip: the wrong device fails its signature.
    SpiMaster spi(chip);
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    EXPECT_EQ(spi.Read(0x30, 0x00, 0x01), 0x95);

    // Saving again writes the same text.
    const std::string first = ReadText(StateFile);
    ASSERT_TRUE(port.SaveState(StateFile));
    EXPECT_EQ(ReadText(StateFile), first);
}

TEST_F(SimulatorPortTest, StateRoundTripOfAModelledChip) {
    TDeviceParams params;
    params.Signature = 0x01441E;
    params.CodeMemory = 4096;
    params.CodePageSize = 64;
    params.Polling = 0xF0;
    {
        SimulatorPort port(Clock);
        port.TargetFor("Homemade", params).Flash()[100] = 0x42;
        ASSERT_TRUE(port.SaveState(StateFile));
    }
    SimulatorPort port(Clock);
    ASSERT_TRUE(port.LoadState(StateFile));
    VirtualTarget& chip = port.TargetFor("Other", DeviceParams);
    EXPECT_EQ(chip.Chip().Name, "Homemade");
    EXPECT_EQ(chip.Flash().size(), 4096u);
    EXPECT_EQ(chip.Flash()[100], 0x42);
    EXPECT_EQ(chip.Chip().FlashPageSize, 64u);
    EXPECT_TRUE(chip.Chip().HasPollReady);
}

TEST_F(SimulatorPortTest, AMissingFileLeavesThePortEmpty) {
    SimulatorPort port(Clock);
    EXPECT_TRUE(port.LoadState(StateFile));
    EXPECT_EQ(port.TargetFor("ATmega8", DeviceParams).Chip().Name, "ATmega8");
}

TEST_F(SimulatorPortTest, NothingUsedNothingSaved) {
    SimulatorPort port(Clock);
    EXPECT_TRUE(port.SaveState(StateFile));
    EXPECT_FALSE(fs::exists(StateFile));
}

TEST_F(SimulatorPortTest, SavingIntoAMissingDirectoryFails) {
    SimulatorPort port(Clock);
    port.TargetFor("ATmega8", DeviceParams);
    EXPECT_FALSE(port.SaveState(Scratch.Path() / "no" / "such" / "chip.state"));
}

TEST_F(SimulatorPortTest, MalformedStateFilesAreRefusedAndChangeNothing) {
    const std::string good =
        "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock FF\nflash 000000 0102\nend\n";
    struct Case {
        const char* What;
        std::string Text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"wrong header", "Pelorix simulated chip 2\nchip ATtiny13\nfuses 6A FF FF\nlock FF\nend\n"},
        {"truncated", good.substr(0, good.size() - 4)},
        {"unknown chip", "Pelorix simulated chip 1\nchip ATmega999\nfuses FF FF FF\nlock FF\nend\n"},
        {"no chip", "Pelorix simulated chip 1\nfuses FF FF FF\nlock FF\nend\n"},
        {"empty chip name", "Pelorix simulated chip 1\nchip \nfuses FF FF FF\nlock FF\nend\n"},
        {"two chips", "Pelorix simulated chip 1\nchip ATtiny13\nchip ATmega8\nfuses FF FF FF\nlock FF\nend\n"},
        {"no fuses", "Pelorix simulated chip 1\nchip ATtiny13\nlock FF\nend\n"},
        {"two fuses only", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF\nlock FF\nend\n"},
        {"bad fuse", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6G FF FF\nlock FF\nend\n"},
        {"long lock", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock 0FF\nend\n"},
        {"odd hex", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock FF\nflash 000000 012\nend\n"},
        {"bad address", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock FF\nflash 0x0000 01\nend\n"},
        {"beyond the flash", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock FF\nflash 0003FF 0102\nend\n"},
        {"huge address", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock FF\neeprom FFFFFFFFFF 01\nend\n"},
        {"unknown keyword", "Pelorix simulated chip 1\nchip ATtiny13\nfuses 6A FF FF\nlock FF\nram 000000 01\nend\n"},
        {"text after end", good + "flash 000000 01\n"},
        {"unknown param", "Pelorix simulated chip 1\nchip X\nparam Colour 3\nfuses FF FF FF\nlock FF\nend\n"},
        {"bad param", "Pelorix simulated chip 1\nchip X\nparam CodeMemory 1k\nfuses FF FF FF\nlock FF\nend\n"},
        {"binary", std::string("Pelorix simulated chip 1\n\0\xFF\xFE garbage", 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteText(StateFile, c.Text);
        SimulatorPort port(Clock);
        port.TargetFor("ATmega8", DeviceParams).Flash()[0] = 0x77;
        EXPECT_FALSE(port.LoadState(StateFile));
        VirtualTarget& chip = port.TargetFor("ATmega8", DeviceParams);
        EXPECT_EQ(chip.Chip().Name, "ATmega8");
        EXPECT_EQ(chip.Flash()[0], 0x77);
    }
    WriteText(StateFile, good);
    SimulatorPort port(Clock);
    ASSERT_TRUE(port.LoadState(StateFile)) << "the well-formed file of the table loads";
    EXPECT_EQ(port.TargetFor("x", DeviceParams).Flash()[1], 0x02);
}

TEST(SimStateFile, BlocksListOnlyWhatIsProgrammed) {
    std::vector<std::uint8_t> memory(100, 0xFF);
    memory[33] = 0x00;
    memory[99] = 0x01;
    std::vector<SimMemoryBlock> blocks = ProgrammedBlocks(memory);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].Address, 32u);
    EXPECT_EQ(blocks[0].Bytes.size(), 32u);
    EXPECT_EQ(blocks[1].Address, 96u);
    EXPECT_EQ(blocks[1].Bytes.size(), 4u) << "the last block ends with the memory";

    std::vector<std::uint8_t> copy(100, 0xFF);
    EXPECT_TRUE(ApplyBlocks(blocks, copy));
    EXPECT_EQ(copy, memory);
    std::vector<std::uint8_t> small(99, 0xFF);
    EXPECT_FALSE(ApplyBlocks(blocks, small));
    EXPECT_EQ(small, std::vector<std::uint8_t>(99, 0xFF)) << "nothing copied when a block does not fit";
}

}  // namespace
