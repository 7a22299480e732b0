// The model of an Arduino running the ISP sketch, byte by byte as a host meets it: the UART's
// time, the board's reset and boot, the sketch's buffers, its waits and its quirks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "sim/ArduinoIspSketch.h"
#include "sim/ChipCatalogue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t ByteAt19200 = 521;  // ten bits at 19200 baud, in microseconds

class SketchModel : public ::testing::Test {
protected:
    void Make(ArduinoBoardSetup setup, const char* chip = "ATmega328P") {
        Board = std::make_unique<ArduinoIspSketch>(*FindCatalogueChip(chip), Clock, setup);
    }
    void Open(int baud = 19200) { ASSERT_TRUE(Board->Open("board", {baud, StreamParity::None, 1})); }
    void Send(const Bytes& bytes) { ASSERT_TRUE(Board->Write(bytes.data(), static_cast<int>(bytes.size()))); }
    Bytes Receive(int count, int timeoutMs = 1000) {
        Bytes in(static_cast<std::size_t>(count));
        const int got = Board->Read(in.data(), count, timeoutMs);
        in.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
        return in;
    }
    // ENTER_PROGMODE, answered.
    void EnterProgrammingMode() {
        Send({'P', ' '});
        ASSERT_EQ(Receive(2), (Bytes{0x14, 0x10}));
    }
    ArduinoBoardSetup NoAutoReset() {
        ArduinoBoardSetup setup;
        setup.AutoReset = false;
        return setup;
    }

    VirtualClock Clock;
    std::unique_ptr<ArduinoIspSketch> Board;
};

TEST_F(SketchModel, EachByteTakesItsTenBitsOnTheLine) {
    Make(NoAutoReset());
    Open();
    const std::int64_t start = Clock.NowMicroseconds();
    Send({'0', ' '});
    EXPECT_EQ(Receive(2), (Bytes{0x14, 0x10}));
    EXPECT_EQ(Clock.NowMicroseconds() - start, 4 * ByteAt19200) << "two bytes out, two back";
    EXPECT_EQ(Board->Counters().UartToBoardMicros, 2 * ByteAt19200);
    EXPECT_EQ(Board->Counters().UartToHostMicros, 2 * ByteAt19200);
}

TEST_F(SketchModel, DtrResetsTheBoardWhichIgnoresBytesWhileItBootsAndKeepsThemWhileItStarts) {
    ArduinoBoardSetup setup;
    setup.BootMicros = 1'500'000;
    Make(setup);
    const std::int64_t opened = Clock.NowMicroseconds();
    Open();
    EXPECT_EQ(Board->Counters().Resets, 1u);
    Send({'0', ' '});
    EXPECT_TRUE(Receive(2, 1000).empty()) << "the boot loader ignores it";
    EXPECT_EQ(Board->Counters().BytesIgnored, 2u);
    // During the sketch's start-up the bytes wait in its buffer, to be answered once it reads.
    Clock.Advance(opened + 1'600'000 - Clock.NowMicroseconds());
    Send({'0', ' '});
    EXPECT_EQ(Receive(2, 2000), (Bytes{0x14, 0x10}));
    EXPECT_EQ(Clock.NowMicroseconds() - opened, 1'500'000 + 540'000 + 2 * ByteAt19200);

    // DTR turned off and on again resets it again; a board without auto-reset runs on.
    EXPECT_TRUE(Board->SetDtr(false));
    EXPECT_TRUE(Board->SetDtr(true));
    EXPECT_EQ(Board->Counters().Resets, 2u);
    Make(NoAutoReset());
    Open();
    EXPECT_TRUE(Board->SetDtr(false));
    EXPECT_TRUE(Board->SetDtr(true));
    EXPECT_EQ(Board->Counters().Resets, 0u);
}

TEST_F(SketchModel, AnotherRateThanTheSketchsGivesGarbageBothWays) {
    Make(NoAutoReset());
    Open(115200);
    Send({'0', ' ', '0', ' '});
    const Bytes answer = Receive(8, 200);
    for (std::uint8_t b : answer) EXPECT_EQ(b, 0x00) << "framing errors";
    Board->Close();
    ASSERT_TRUE(Board->Open("board", {19200, StreamParity::Even, 1}));
    Send({'0', ' '});
    for (std::uint8_t b : Receive(4, 200)) EXPECT_NE(b, 0x14) << "a parity the sketch does not use";
}

TEST_F(SketchModel, UniversalAnswersTheFourthByteOnly) {
    Make(NoAutoReset());
    Board->Target().Fuses()[0] = 0x62;
    Open();
    EnterProgrammingMode();
    Send({'V', 0x50, 0x00, 0x00, 0x00, ' '});
    EXPECT_EQ(Receive(3), (Bytes{0x14, 0x62, 0x10}));
    Send({'V', 0x30, 0x00, 0x01, 0x00, ' '});
    EXPECT_EQ(Receive(3), (Bytes{0x14, 0x95, 0x10}));
}

// LOAD_ADDRESS is a word address for the EEPROM too: the sketch doubles it.
TEST_F(SketchModel, AnEepromByteAddressLandsTwiceAsFarAndWrapsOverTheLowerHalf) {
    Make(NoAutoReset());
    Open();
    EnterProgrammingMode();
    const std::uint16_t upperHalf = 512;  // of 1024 bytes: a byte address
    Send({'B', 0, 0, 0, 1, 1, 1, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 128, 0x04, 0x00, 0, 0, 0x80, 0, ' '});
    EXPECT_EQ(Receive(2), (Bytes{0x14, 0x10}));
    Send({'U', static_cast<std::uint8_t>(upperHalf & 0xFF), static_cast<std::uint8_t>(upperHalf >> 8), ' '});
    EXPECT_EQ(Receive(2), (Bytes{0x14, 0x10}));
    Send({0x64, 0x00, 0x04, 'E', 0xA1, 0xA2, 0xA3, 0xA4, ' '});
    EXPECT_EQ(Receive(2, 2000), (Bytes{0x14, 0x10}));
    const Bytes& eeprom = Board->Target().Eeprom();
    EXPECT_EQ(Bytes(eeprom.begin(), eeprom.begin() + 4), (Bytes{0xA1, 0xA2, 0xA3, 0xA4})) << "1024 wrapped to 0";
    EXPECT_EQ(eeprom[512], 0xFF);

    // As a word address it lands where it belongs.
    Send({'U', 0x00, 0x01, ' ', 0x64, 0x00, 0x02, 'E', 0xB1, 0xB2, ' '});
    EXPECT_EQ(Receive(4, 2000), (Bytes{0x14, 0x10, 0x14, 0x10}));
    EXPECT_EQ(eeprom[512], 0xB1);
    EXPECT_EQ(eeprom[513], 0xB2);
}

TEST_F(SketchModel, TheSketchWaitsAfterEachFlashPageAndEachEepromByte) {
    Make(NoAutoReset());
    Open();
    EnterProgrammingMode();
    Send({'B', 0, 0, 0, 1, 1, 1, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 128, 0x04, 0x00, 0, 0, 0x80, 0, ' '});
    EXPECT_EQ(Receive(2), (Bytes{0x14, 0x10}));
    Bytes page{0x64, 0x00, 0x80, 'F'};
    for (int i = 0; i < 128; ++i) page.push_back(static_cast<std::uint8_t>(i));
    page.push_back(' ');
    Send(page);
    ASSERT_TRUE(Board->Drain());
    EXPECT_EQ(Receive(1), (Bytes{0x14})) << "in step as soon as the block is in";
    const std::int64_t pageStart = Clock.NowMicroseconds();
    EXPECT_EQ(Receive(1), (Bytes{0x10}));
    // 128 loads and a commit at 260 us each, then the sketch's 30 ms.
    EXPECT_EQ(Clock.NowMicroseconds() - pageStart, 129 * 260 + 30'000);
    EXPECT_EQ(Board->Target().Flash()[127], 127);

    Send({0x64, 0x00, 0x02, 'E', 0x11, 0x22, ' '});
    ASSERT_TRUE(Board->Drain());
    const std::int64_t eepromStart = Clock.NowMicroseconds();
    EXPECT_EQ(Receive(2, 1000), (Bytes{0x14, 0x10}));
    EXPECT_GE(Clock.NowMicroseconds() - eepromStart, 2 * 45'000);
}

TEST_F(SketchModel, BytesThatComeWhileTheReceiveBufferIsFullAreLost) {
    Make(NoAutoReset());
    Open();
    EnterProgrammingMode();
    Send({'B', 0, 0, 0, 1, 1, 1, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 128, 0x04, 0x00, 0, 0, 0x80, 0, ' '});
    EXPECT_EQ(Receive(2), (Bytes{0x14, 0x10}));
    // 100 EEPROM bytes: the sketch reads 32, writes them for 1.4 s, and 63 of the rest wait.
    Bytes block{0x64, 0x00, 100, 'E'};
    block.insert(block.end(), 100, 0x5A);
    block.push_back(' ');
    Send(block);
    Receive(2, 6000);
    EXPECT_EQ(Board->Counters().ReceiveOverruns, 100u - 32u + 1u - 63u);
}

TEST_F(SketchModel, ABlockBeyondTheSketchsBufferOverrunsIt) {
    Make(NoAutoReset());
    Open();
    EnterProgrammingMode();
    Bytes block{0x64, 0x01, 0x2C, 'F'};  // 300 bytes
    block.insert(block.end(), 300, 0x00);
    block.push_back(' ');
    // Sent in pieces the sketch keeps up with.
    for (std::size_t at = 0; at < block.size(); at += 32) {
        Send(Bytes(block.begin() + static_cast<long>(at), block.begin() + static_cast<long>(std::min(at + 32, block.size()))));
        ASSERT_TRUE(Board->Drain());
    }
    Receive(2, 2000);
    EXPECT_EQ(Board->Counters().BufferOverruns, 300u - 256u);
}

TEST_F(SketchModel, SpiOutsideProgrammingModeHangsTheSketch) {
    Make(NoAutoReset());
    Open();
    Send({'V', 0x30, 0x00, 0x00, 0x00, ' '});
    EXPECT_TRUE(Receive(3, 500).empty());
    EXPECT_EQ(Board->Counters().Hangs, 1u);
    Send({'0', ' '});
    EXPECT_TRUE(Receive(2, 500).empty()) << "until the board is reset";
    Board->PressReset();
    Clock.Advance(3'000'000);
    Send({'0', ' '});
    EXPECT_EQ(Receive(2), (Bytes{0x14, 0x10}));
}

TEST_F(SketchModel, AnUnpluggedBoardFailsThePortAndIsGone) {
    Make(NoAutoReset());
    Open();
    EnterProgrammingMode();
    EXPECT_TRUE(Board->Target().InProgrammingMode());
    Board->Unplug();
    EXPECT_TRUE(Board->Failed());
    EXPECT_FALSE(Board->Write(Bytes{'0'}.data(), 1));
    EXPECT_EQ(Board->Read(Bytes(1).data(), 1, 10), -1);
    EXPECT_FALSE(Board->Target().InProgrammingMode()) << "the chip is let go as the board loses power";
    Board->Close();
    EXPECT_FALSE(Board->Open("board", {19200, StreamParity::None, 1}));
    EXPECT_EQ(Board->LastOpenFailure(), PortOpenFailure::NoSuchPort);
}

}  // namespace
