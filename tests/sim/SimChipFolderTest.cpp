// Simulated adapters for production runs: a folder of chip files, one socket each.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SpiMaster.h"
#include "platform/FileReplacement.h"
#include "sim/SimChipFolder.h"
#include "sim/SimStateFile.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

class SimChipFolderTest : public ::testing::Test {
protected:
    fs::path ChipFile(int socket) const { return Scratch.File(std::to_string(socket) + ".chip"); }
    fs::path UnplugFile(int socket) const { return Scratch.File(std::to_string(socket) + ".unplugged"); }

    // As a test or a user should: whole, through a rename.
    void Plug(int socket, const std::string& chip = "ATmega328P") {
        const std::optional<std::string> text = NewChipStateText(chip);
        ASSERT_TRUE(text) << chip;
        ASSERT_TRUE(ReplaceFileContents(ChipFile(socket), *text).Ok());
    }
    std::optional<SimState> Kept(int socket) const { return ParseSimState(ReadText(ChipFile(socket))); }

    // Writes one EEPROM byte and waits the chip's write time on the socket's own clock.
    static void WriteEeprom(SpiMaster& spi, SimSocket& socket, std::uint8_t address, std::uint8_t value) {
        spi.Instruction(0xC0, 0x00, address, value);
        socket.SocketClock().Advance(20'000);
    }

    ScratchDirectory Scratch;
};

// Whether a chip echoes Programming Enable in the socket; the line is let go again.
bool Answers(SimSocket& socket) {
    SpiMaster spi(socket);
    if (!spi.Begin()) return false;
    const bool echoed = spi.Enable();
    spi.End();
    return echoed;
}

TEST_F(SimChipFolderTest, TheFolderNamesItsSocketsByItsHighestFile) {
    EXPECT_EQ(SimChipFolder::SocketsIn(Scratch.Path()), 0);
    EXPECT_EQ(SimChipFolder::SocketsIn(Scratch.File("none")), 0);
    for (const char* name : {"0.chip", "65.chip", "x.chip", "2.txt", "04.chip", "5.chip.tmp", "1.chip"})
        WriteText(Scratch.File(name), "");
    EXPECT_EQ(SimChipFolder::SocketsIn(Scratch.Path()), 1);
    WriteText(UnplugFile(3), "");
    EXPECT_EQ(SimChipFolder::SocketsIn(Scratch.Path()), 3);

    SimChipFolder folder(Scratch.Path(), 3);
    EXPECT_EQ(folder.SocketCount(), 3);
    EXPECT_EQ(SimChipFolder::PortName(2), "Simulator 2");
    EXPECT_EQ(folder.SocketForPort("Simulator 2"), &folder.Socket(2));
    for (const char* other : {"Simulator 4", "Simulator", "Simulator 02", "simulator 1"})
        EXPECT_EQ(folder.SocketForPort(other), nullptr) << other;
    EXPECT_EQ(folder.Socket(2).ChipFile(), ChipFile(2));
}

TEST_F(SimChipFolderTest, ASocketHoldsTheChipOfItsFileAndAnEmptyOneAnswersNothing) {
    Plug(1);
    SimChipFolder folder(Scratch.Path(), 2);
    SpiMaster spi(folder.Socket(1));
    ASSERT_TRUE(spi.Begin());
    EXPECT_TRUE(spi.Enable());
    EXPECT_EQ(spi.Read(0x30, 0x00, 0x01), 0x95) << "the ATmega328P's signature";
    spi.End();
    ASSERT_NE(folder.Socket(1).Chip(), nullptr);
    EXPECT_EQ(folder.Socket(1).Chip()->Fuses(), (std::array<std::uint8_t, 3>{0x62, 0xD9, 0xFF})) << "factory fuses";
    EXPECT_FALSE(Answers(folder.Socket(2)));
    EXPECT_EQ(folder.Socket(2).Chip(), nullptr);
    EXPECT_FALSE(fs::exists(ChipFile(2))) << "an empty socket makes no file";
    EXPECT_FALSE(NewChipStateText("ATmega999"));
}

// What a run wrote is in the file as soon as the chip is let out of reset, while the port stays
// open; a conversation that only read leaves the file as it was.
TEST_F(SimChipFolderTest, WhatWasWrittenIsInTheFileOnceResetIsReleased) {
    Plug(1);
    SimChipFolder folder(Scratch.Path(), 1);
    SimSocket& socket = folder.Socket(1);
    SpiMaster spi(socket);
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    WriteEeprom(spi, socket, 5, 0x42);
    spi.HoldReset(false);
    std::optional<SimState> kept = Kept(1);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->Eeprom.size(), 1u);
    EXPECT_EQ(kept->Eeprom[0].Bytes[5], 0x42);

    const fs::file_time_type written = fs::last_write_time(ChipFile(1));
    const std::string text = ReadText(ChipFile(1));
    spi.HoldReset(true);
    ASSERT_TRUE(spi.Enable());
    EXPECT_EQ(spi.Read(0xA0, 0x00, 5), 0x42);
    spi.End();
    EXPECT_EQ(ReadText(ChipFile(1)), text);
    EXPECT_EQ(fs::last_write_time(ChipFile(1)), written) << "not written again";
}

TEST_F(SimChipFolderTest, APulledChipIsGoneAtTheNextResetAndItsFileIsNotMadeAgain) {
    Plug(1);
    SimChipFolder folder(Scratch.Path(), 1);
    SimSocket& socket = folder.Socket(1);
    SpiMaster spi(socket);
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    WriteEeprom(spi, socket, 0, 0x11);
    fs::remove(ChipFile(1));
    spi.HoldReset(false);
    spi.HoldReset(true);
    EXPECT_FALSE(spi.Enable()) << "no chip";
    spi.End();
    EXPECT_FALSE(fs::exists(ChipFile(1)));
    EXPECT_EQ(socket.Chip(), nullptr);
}

// Pulled out and another of its kind plugged in at once, between two resets: the file system
// may give the new file the old one's number within one tick of its clock, with the same
// size, and still the socket sees a new chip.
TEST_F(SimChipFolderTest, AChipSwappedAtOnceForALikeOneIsANewChip) {
    Plug(1);
    SimChipFolder folder(Scratch.Path(), 1);
    SimSocket& socket = folder.Socket(1);
    SpiMaster spi(socket);
    ASSERT_TRUE(spi.Begin());
    for (int chip = 0; chip < 20; ++chip) {
        ASSERT_TRUE(spi.Enable()) << chip;
        EXPECT_EQ(spi.Read(0xA0, 0x00, 0), 0xFF) << "chip " << chip << " is new";
        WriteEeprom(spi, socket, 0, 0x5A);
        spi.HoldReset(false);
        ASSERT_TRUE(Kept(1) && !Kept(1)->Eeprom.empty()) << chip;
        fs::remove(ChipFile(1));
        Plug(1);
        spi.HoldReset(true);
    }
    spi.End();
}

TEST_F(SimChipFolderTest, AChipPluggedInWhileThePortIsOpenAnswersAtTheNextReset) {
    SimChipFolder folder(Scratch.Path(), 1);
    SpiMaster spi(folder.Socket(1));
    ASSERT_TRUE(spi.Begin());
    EXPECT_FALSE(spi.Enable());
    Plug(1);
    spi.HoldReset(false);
    spi.HoldReset(true);
    EXPECT_TRUE(spi.Enable());
    spi.End();
}

// A chip swapped for another while the first was held in reset: the new file is the new chip's,
// and the old chip's writes never land in it.
TEST_F(SimChipFolderTest, AChipReplacedWhileHeldIsNotWrittenOverTheNewOne) {
    Plug(1);
    SimChipFolder folder(Scratch.Path(), 1);
    SimSocket& socket = folder.Socket(1);
    SpiMaster spi(socket);
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    WriteEeprom(spi, socket, 0, 0x11);
    Plug(1, "ATtiny13");
    spi.HoldReset(false);
    spi.End();
    std::optional<SimState> kept = Kept(1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ChipName, "ATtiny13");
    EXPECT_TRUE(kept->Eeprom.empty());
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    EXPECT_EQ(spi.Read(0x30, 0x00, 0x01), 0x90) << "the ATtiny13's signature";
    spi.End();
}

TEST_F(SimChipFolderTest, AFileThatIsNoChipLeavesTheSocketEmpty) {
    WriteText(ChipFile(1), "Pelorix simulated chip 1\nchip ATmega328P\nflash zz\n");
    SimChipFolder folder(Scratch.Path(), 1);
    EXPECT_FALSE(Answers(folder.Socket(1)));
    EXPECT_TRUE(folder.Socket(1).ChipFileRefused());
    Plug(1);
    EXPECT_TRUE(Answers(folder.Socket(1)));
    EXPECT_FALSE(folder.Socket(1).ChipFileRefused());
}

// A pulled adapter: no port to open; in use, every operation fails from the moment the file is
// seen until the port is closed, whatever happens to the file meanwhile. Other sockets go on.
TEST_F(SimChipFolderTest, AnUnpluggedAdapterFailsItsOwnSocketOnly) {
    Plug(1);
    Plug(2);
    SimChipFolder folder(Scratch.Path(), 2);
    SimSocket& socket = folder.Socket(1);
    WriteText(UnplugFile(1), "");
    EXPECT_FALSE(socket.Open("Simulator 1"));
    EXPECT_EQ(socket.LastOpenFailure(), PortOpenFailure::NoSuchPort);
    fs::remove(UnplugFile(1));

    SpiMaster spi(socket);
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    WriteText(UnplugFile(1), "");
    std::uint64_t operations = 0;
    bool level = false;
    while (socket.SetDtr(level = !level) && operations < 10 * SimUnplugCheckInterval) ++operations;
    EXPECT_LT(operations, SimUnplugCheckInterval) << "seen within one interval";
    fs::remove(UnplugFile(1));
    bool cts = false;
    EXPECT_FALSE(socket.GetCts(cts));
    EXPECT_FALSE(socket.SetBreak(false));
    EXPECT_FALSE(socket.Purge());
    EXPECT_TRUE(Answers(folder.Socket(2))) << "the other adapter";
    socket.Close();
    EXPECT_TRUE(Answers(socket)) << "plugged in again";
}

// Workers drive their sockets from threads of their own at once.
TEST_F(SimChipFolderTest, SocketsRunOnThreadsOfTheirOwn) {
    constexpr int Sockets = 4;
    for (int k = 1; k <= Sockets; ++k) Plug(k);
    SimChipFolder folder(Scratch.Path(), Sockets);
    std::vector<std::thread> workers;
    std::vector<int> wrong(Sockets, 0);
    for (int k = 1; k <= Sockets; ++k) {
        workers.emplace_back([&, k] {
            SimSocket& socket = folder.Socket(k);
            SpiMaster spi(socket);
            if (!spi.Begin() || !spi.Enable()) {
                ++wrong[k - 1];
                return;
            }
            for (std::uint8_t address = 0; address < 32; ++address)
                WriteEeprom(spi, socket, address, static_cast<std::uint8_t>(k * 16 + address % 16));
            for (std::uint8_t address = 0; address < 32; ++address)
                if (spi.Read(0xA0, 0x00, address) != k * 16 + address % 16) ++wrong[k - 1];
            spi.End();
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int k = 1; k <= Sockets; ++k) {
        EXPECT_EQ(wrong[k - 1], 0) << k;
        const std::optional<SimState> kept = Kept(k);
        ASSERT_TRUE(kept) << k;
        ASSERT_EQ(kept->Eeprom.size(), 1u) << k;
        EXPECT_EQ(kept->Eeprom[0].Bytes[31], k * 16 + 15) << k;
    }
}

}  // namespace
