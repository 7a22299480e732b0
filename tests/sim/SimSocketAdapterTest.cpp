// The simulated sockets of a production run reached through the other kinds of programmer: the
// UPDI chip a socket's file keeps, the SerialUPDI adapter on it (plugged in, pulled out and
// written back as the bit-bang sockets are), the run's USBasps on one bus by their serial
// numbers, and a socket's adapter pulled out of its port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SpiMaster.h"
#include "platform/Clock.h"
#include "platform/FileReplacement.h"
#include "sim/SimChipFolder.h"
#include "sim/SimSocketAdapter.h"
#include "sim/SimUpdiSocket.h"
#include "sim/UpdiStateFile.h"
#include "sim/UpdiVirtualChip.h"
#include "tests/support/ScratchDirectory.h"
#include "usb/UsbAspPorts.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Part = "ATtiny1614";
const ByteStreamSettings UpdiFrame{115200, StreamParity::Even, 2};

TEST(UpdiStateFile, AChipIsKeptWholeAndABadFileIsRefused) {
    const std::optional<std::string> fresh = NewUpdiChipStateText(Part);
    ASSERT_TRUE(fresh);
    const std::optional<UpdiSimState> state = ParseUpdiSimState(*fresh);
    ASSERT_TRUE(state);
    VirtualClock clock;
    std::unique_ptr<UpdiVirtualChip> chip = UpdiChipOfState(*state, clock);
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->Locked());
    chip->Flash()[0x1234] = 0x56;
    chip->Eeprom()[3] = 0x78;
    chip->UserRow()[31] = 0x9A;
    chip->Fuses()[2] = 0x01;
    chip->LockNow();
    const std::string kept = FormatUpdiSimState(UpdiSimStateOf(*chip));
    const std::optional<UpdiSimState> back = ParseUpdiSimState(kept);
    ASSERT_TRUE(back) << kept;
    std::unique_ptr<UpdiVirtualChip> again = UpdiChipOfState(*back, clock);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Flash(), chip->Flash());
    EXPECT_EQ(again->Eeprom(), chip->Eeprom());
    EXPECT_EQ(again->UserRow(), chip->UserRow());
    EXPECT_EQ(again->Fuses(), chip->Fuses());
    EXPECT_EQ(again->LockBytes(), chip->LockBytes());
    EXPECT_TRUE(again->Locked()) << "a locked chip comes back locked";
    EXPECT_EQ(FormatUpdiSimState(UpdiSimStateOf(*again)), kept);

    const auto without = [&](const std::string& line) {
        std::string text = *fresh;
        text.erase(text.find(line), line.size());
        return text;
    };
    EXPECT_FALSE(ParseUpdiSimState(without("end\n"))) << "a truncated file";
    EXPECT_FALSE(ParseUpdiSimState(*fresh + "eeprom 000000 00\n")) << "after its end";
    EXPECT_FALSE(ParseUpdiSimState(*NewChipStateText("ATtiny13"))) << "a classic chip's";
    UpdiSimState wide = *state;
    wide.Eeprom = {{0x100, {0x00}}};  // the ATtiny1614 has 256 bytes
    EXPECT_EQ(UpdiChipOfState(wide, clock), nullptr);
    UpdiSimState key = *state;
    key.Lock = {0x5C, 0xC5, 0xC5, 0x5C};  // an AVR Dx part's lock key, not this part's byte
    EXPECT_EQ(UpdiChipOfState(key, clock), nullptr);
    UpdiSimState unknown = *state;
    unknown.ChipName = "ATtiny9999";
    EXPECT_EQ(UpdiChipOfState(unknown, clock), nullptr);
}

class SimUpdiSocketTest : public ::testing::Test {
protected:
    fs::path ChipFile() const { return Scratch.File("1.chip"); }
    fs::path UnplugFile() const { return Scratch.File("1.unplugged"); }
    void Plug() const { ASSERT_TRUE(ReplaceFileContents(ChipFile(), *NewChipStateText(Part)).Ok()); }
    std::optional<UpdiSimState> Kept() const { return ParseUpdiSimState(ReadText(ChipFile())); }

    ScratchDirectory Scratch;
    VirtualClock Clock;
    SimUpdiSocket Socket{ChipFile(), UnplugFile(), Clock};
};

TEST_F(SimUpdiSocketTest, AStayFindsTheFilesChipAndWritesBackWhatItChanged) {
    Plug();
    std::unique_ptr<ByteStream> stay = Socket.Stream();
    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame));
    ASSERT_NE(Socket.Chip(), nullptr);
    Socket.Chip()->UserRow()[0] = 0x42;
    stay->Close();
    std::optional<UpdiSimState> kept = Kept();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->UserRow.size(), 1u);
    EXPECT_EQ(kept->UserRow[0].Bytes[0], 0x42);

    // A stay that changes nothing leaves the file as it is.
    const fs::file_time_type written = fs::last_write_time(ChipFile());
    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame));
    EXPECT_EQ(Socket.Chip()->UserRow()[0], 0x42) << "the same chip";
    stay->Close();
    EXPECT_EQ(fs::last_write_time(ChipFile()), written);
}

TEST_F(SimUpdiSocketTest, AChipPulledOutOrSwappedIsSeenAtTheNextStayAndNotWrittenOver) {
    Plug();
    std::unique_ptr<ByteStream> stay = Socket.Stream();
    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame));
    Socket.Chip()->Eeprom()[0] = 0x11;
    Plug();  // swapped while the stay went on
    stay->Close();
    std::optional<UpdiSimState> kept = Kept();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->Eeprom.empty()) << "the new chip's file is its own";

    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame));
    ASSERT_NE(Socket.Chip(), nullptr);
    EXPECT_EQ(Socket.Chip()->Eeprom()[0], 0xFF) << "the new chip";
    stay->Close();

    fs::remove(ChipFile());
    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame)) << "an empty socket: the adapter is there";
    EXPECT_EQ(Socket.Chip(), nullptr);
    const std::uint8_t synch = 0x55;
    ASSERT_TRUE(stay->Write(&synch, 1));
    std::uint8_t echo = 0;
    EXPECT_EQ(stay->Read(&echo, 1, 10), 1) << "the echo of the joined TX and RX";
    EXPECT_EQ(echo, synch);
    stay->Close();
    EXPECT_FALSE(fs::exists(ChipFile())) << "not made again";

    // A classic chip's file is no UPDI chip either.
    ASSERT_TRUE(ReplaceFileContents(ChipFile(), *NewChipStateText("ATtiny13")).Ok());
    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame));
    EXPECT_EQ(Socket.Chip(), nullptr);
    stay->Close();
}

TEST_F(SimUpdiSocketTest, APulledAdapterDoesNotOpenAndFailsAStayInProgress) {
    Plug();
    std::ofstream(UnplugFile()).put('\n');
    std::unique_ptr<ByteStream> stay = Socket.Stream();
    EXPECT_FALSE(stay->Open("Simulator 1", UpdiFrame));
    EXPECT_EQ(stay->LastOpenFailure(), PortOpenFailure::NoSuchPort);
    fs::remove(UnplugFile());
    ASSERT_TRUE(stay->Open("Simulator 1", UpdiFrame));
    std::ofstream(UnplugFile()).put('\n');
    const std::uint8_t byte = 0x55;
    bool failed = false;
    for (std::uint64_t k = 0; k <= SimUnplugCheckInterval && !failed; ++k) failed = !stay->Write(&byte, 1);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(stay->Failed());
    stay->Close();
}

TEST(SimRunAdapters, TheRunsUsbAspsShareABusAndAPulledOneLeavesIt) {
    ScratchDirectory scratch;
    for (int k = 1; k <= 2; ++k) ASSERT_TRUE(ReplaceFileContents(scratch.File(std::to_string(k) + ".chip"),
                                                                 *NewChipStateText("ATtiny13"))
                                                 .Ok());
    SimChipFolder folder(scratch.Path(), 2);
    SimRunAdapters run;
    const auto first = run.For(folder.Socket(1), 1, SimAdapterKind::UsbAsp);
    const auto second = run.For(folder.Socket(2), 2, SimAdapterKind::UsbAsp);
    EXPECT_EQ(first->UsbAspPort(), "usb:SIM1");
    EXPECT_EQ(second->UsbAspPort(), "usb:SIM2");
    EXPECT_EQ(UsbAspPortNames(*first->UsbCalls()()), (std::vector<std::string>{"USBasp SIM1", "USBasp SIM2"}));
    std::ofstream(scratch.File("1.unplugged")).put('\n');
    EXPECT_EQ(UsbAspPortNames(*first->UsbCalls()()), (std::vector<std::string>{"USBasp SIM2"}))
        << "socket 1's USBasp is pulled out";
    EXPECT_EQ(UsbAspPortNames(*second->UsbCalls()()), (std::vector<std::string>{"USBasp SIM2"}));
}

// An Arduino's chip runs on the sketch's time while the board drives the socket's pins; once
// the board is gone the socket is a line of its own again, its chip on the socket's clock.
TEST(SimRunAdapters, ASocketIsALineAgainOnceItsArduinoIsGone) {
    ScratchDirectory scratch;
    ASSERT_TRUE(ReplaceFileContents(scratch.File("1.chip"), *NewChipStateText("ATtiny13")).Ok());
    SimChipFolder folder(scratch.Path(), 1);
    SimSocket& socket = folder.Socket(1);
    {
        SimRunAdapters run;
        const auto board = run.For(socket, 1, SimAdapterKind::ArduinoIsp);
        ASSERT_NE(board->Board(), nullptr);
        EXPECT_FALSE(socket.RunChipOn(socket.SocketClock())) << "the board holds the pins";
    }
    SpiMaster spi(socket);
    ASSERT_TRUE(spi.Begin());
    EXPECT_TRUE(spi.Enable());
    spi.Instruction(0xC0, 0x00, 0x05, 0x42);  // an EEPROM byte, its write time on the socket's clock
    socket.SocketClock().Advance(20'000);
    EXPECT_EQ(spi.Read(0xA0, 0x00, 0x05), 0x42);
    spi.End();
}

}  // namespace
