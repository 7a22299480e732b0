// The UPDI virtual chip at the byte level: echo and time on the wire, the baud limit of its UPDI
// clock, breaks, and the rules a kind chip lets pass.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "sim/UpdiSimulatorPort.h"
#include "sim/UpdiWire.h"

namespace {

using namespace updisim;

struct Wire {
    explicit Wire(const char* part = "ATtiny1614") : Chip(*FindUpdiChip(part), Clock)
    {
        Chip.SetRules(UpdiDataSheetRules());
        EXPECT_TRUE(Chip.Open("x", {115200, StreamParity::Even, 2}));
    }
    std::vector<std::uint8_t> Send(std::vector<std::uint8_t> bytes, int answer)
    {
        EXPECT_TRUE(Chip.Write(bytes.data(), static_cast<int>(bytes.size())));
        std::vector<std::uint8_t> echo(bytes.size());
        EXPECT_EQ(Chip.Read(echo.data(), static_cast<int>(echo.size()), 100), static_cast<int>(echo.size()));
        EXPECT_EQ(echo, bytes);
        std::vector<std::uint8_t> back(static_cast<std::size_t>(answer));
        back.resize(static_cast<std::size_t>(std::max(0, Chip.Read(back.data(), answer, 20))));
        return back;
    }
    VirtualClock Clock;
    UpdiVirtualChip Chip;
};

TEST(UpdiVirtualChip, EveryByteTakesItsFrameOnTheWireAndComesBackAsEcho)
{
    Wire wire;
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    const auto start = wire.Clock.NowMicroseconds();
    // Nine keys no lock answers to, then a read of STATUSA.
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < 9; ++k) {
        bytes.insert(bytes.end(), {Synch, Key});
        bytes.insert(bytes.end(), 8, 0x00);
    }
    bytes.insert(bytes.end(), {Synch, static_cast<std::uint8_t>(Ldcs | StatusA)});
    const auto answer = wire.Send(bytes, 1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0] >> 4, 1);
    // 92 frames and the answer's, 12 bits each at 115200 baud, and the default guard time of
    // 128 bits.
    const double micros = (93 * 12 + 128) * 1e6 / 115200;
    EXPECT_NEAR(static_cast<double>(wire.Clock.NowMicroseconds() - start), micros, 20);
}

TEST(UpdiVirtualChip, ARateAboveWhatTheUpdiClockTakesIsGarbageUntilABreak)
{
    Wire wire;
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    ASSERT_TRUE(wire.Chip.Reconfigure({460800, StreamParity::Even, 2}));
    EXPECT_TRUE(wire.Send({Synch, static_cast<std::uint8_t>(Ldcs | StatusA)}, 1).empty());
    // Raised first at a rate it takes, the clock takes the faster rate; a break resets it.
    ASSERT_TRUE(wire.Chip.Reconfigure({115200, StreamParity::Even, 2}));
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    wire.Send({Synch, static_cast<std::uint8_t>(Stcs | AsiCtrlA), Clock16MHz}, 0);
    ASSERT_TRUE(wire.Chip.Reconfigure({460800, StreamParity::Even, 2}));
    EXPECT_EQ(wire.Send({Synch, static_cast<std::uint8_t>(Ldcs | StatusA)}, 1).size(), 1u);
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    EXPECT_EQ(wire.Chip.UpdiClockSelect(), Clock4MHz);
}

TEST(UpdiVirtualChip, FramesWithoutEvenParityAreNoise)
{
    Wire wire;
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    ASSERT_TRUE(wire.Chip.Reconfigure({115200, StreamParity::None, 1}));
    EXPECT_TRUE(wire.Send({Synch, static_cast<std::uint8_t>(Ldcs | StatusA)}, 1).empty());
    EXPECT_GT(wire.Chip.Counters().Garbage, 0u);
}

TEST(UpdiVirtualChip, ABreakInTheMiddleOfAnInstructionNeedsASecond)
{
    Wire wire;
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    // An STS cut off after its address: the UPDI waits for the data.
    wire.Send({Synch, static_cast<std::uint8_t>(Sts | Address16), 0x00, 0x10}, 1);
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    EXPECT_TRUE(wire.Send({Synch, static_cast<std::uint8_t>(Ldcs | StatusA)}, 1).empty());
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    EXPECT_EQ(wire.Send({Synch, static_cast<std::uint8_t>(Ldcs | StatusA)}, 1).size(), 1u);
}

TEST(UpdiVirtualChip, TheSynchMustFollowTheEnableInTime)
{
    Wire wire;
    ASSERT_TRUE(wire.Chip.SendBreak(BreakMicros));
    wire.Chip.DiscardInput();
    wire.Clock.Advance(20000);
    EXPECT_TRUE(wire.Send({Synch, static_cast<std::uint8_t>(Ldcs | StatusA)}, 1).empty());
}

TEST(UpdiVirtualChip, TheSimulatedPortsHoldAChipOrAnEmptySocket)
{
    VirtualClock clock;
    UpdiSimulatorPort port(clock);
    EXPECT_TRUE(IsSimulatedUpdiPort("serialupdi (SIMULATED)"));
    EXPECT_TRUE(IsSimulatedUpdiPort(SerialUpdiSimulatedNoChipPortName));
    EXPECT_FALSE(IsSimulatedUpdiPort("/dev/ttyUSB0"));
    UpdiVirtualChip* chip = port.ChipFor("avr128da28");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip, port.ChipFor("AVR128DA28"));
    EXPECT_EQ(port.ChipFor("ATmega328P"), nullptr);
    EXPECT_TRUE(port.EmptySocket().IsAbsent());
    auto stream = port.StreamFor(SerialUpdiSimulatedPortName, "AVR128DA28");
    ASSERT_TRUE(stream->Open("x", {115200, StreamParity::Even, 2}));
    EXPECT_TRUE(chip->IsOpen());
    stream.reset();
    EXPECT_FALSE(chip->IsOpen());
}

TEST(UpdiVirtualChip, ItsFactsAreItsOwnForEveryPart)
{
    EXPECT_EQ(UpdiChipCatalogue().size(), 90u);
    const auto mega = FindUpdiChip("ATmega1609");
    ASSERT_TRUE(mega);
    EXPECT_EQ(mega->Sib.substr(0, 7), "megaAVR");
    EXPECT_EQ(mega->FlashBase, 0x4000u);
    EXPECT_EQ(mega->UpdiPinMask, 0);
    EXPECT_EQ(FindUpdiChip("AVR64EA48")->NvmVersion, 3);
}

}  // namespace
