// A stop asked for while a transfer runs: every memory routine, both ways of transferring,
// ends before the next byte with its failure value, the chip out of reset and the port closed;
// and nothing later reaches the chip.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "commands/MemoryRoutines.h"
#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

struct StopCase {
    const char* What;
    // Runs the routine on a 1 KiB image; true when it reported failure.
    std::function<bool(ProgrammerHost&, std::vector<std::uint8_t>&)> Run;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.What; }

class StopTransfers : public LinkTest, public ::testing::WithParamInterface<std::tuple<StopCase, bool>> {};

TEST_P(StopTransfers, EndAtTheNextByteWithTheLinkClosed) {
    const auto& [c, fast] = GetParam();
    Host.Settings.FastTransfers = fast;
    Host.Settings.ChipErase = false;
    DeviceParams.DataMemory = 1024;
    DeviceParams.DataPageSize = 4;
    DeviceParams.CodePageSize = 32;
    DeviceParams.Polling = 0xF0;
    // The chip holds 0x00 everywhere, as the verify images do.
    std::vector<std::uint8_t> image(1024, 0x00);
    constexpr std::size_t StopAfter = 10;  // progress updates
    std::size_t sentAtStop = 0;
    bool asked = false;
    Host.Stop = [&] {
        if (!asked && Host.ProcessedAt.size() >= StopAfter) {
            asked = true;
            sentAtStop = Line.Instructions.size();
        }
        return asked;
    };

    EXPECT_TRUE(c.Run(Host, image)) << c.What;
    ASSERT_TRUE(asked);
    EXPECT_EQ(Line.Instructions.size(), sentAtStop) << "an instruction went out after the stop";
    EXPECT_EQ(Host.ProcessedAt.size(), StopAfter) << "the transfer went on after the stop";
    ASSERT_FALSE(Line.EventsOf(LineEvent::Break).empty());
    EXPECT_FALSE(Line.EventsOf(LineEvent::Break).back().Value) << "the chip was left in reset";
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_FALSE(Line.IsOpen());
    EXPECT_FALSE(Host.InProgMode);
    EXPECT_TRUE(Host.IsEnabled);

    // Until the request is withdrawn nothing reaches the chip.
    const std::size_t opens = Line.OpenedNames.size();
    EXPECT_FALSE(EnterProgramming(Host));
    EXPECT_FALSE(CheckSignature(Host, 0));
    EXPECT_EQ(ReadFuse(Host, 0), 0xFF);
    EXPECT_EQ(Line.OpenedNames.size(), opens);
}

const StopCase StopCases[] = {
    {"read code", [](ProgrammerHost& h, std::vector<std::uint8_t>& i) { return ReadCodeMemory(h, i.data(), 1024) == 0; }},
    {"read EEPROM", [](ProgrammerHost& h, std::vector<std::uint8_t>& i) { return ReadDataMemory(h, i.data(), 1024) == 0; }},
    {"write code", [](ProgrammerHost& h, std::vector<std::uint8_t>& i) { return WriteCodeMemory(h, i.data(), 1024) == 0; }},
    {"write EEPROM", [](ProgrammerHost& h, std::vector<std::uint8_t>& i) { return WriteDataMemory(h, i.data(), 1024) == 0; }},
    {"verify code", [](ProgrammerHost& h, std::vector<std::uint8_t>& i) { return !VerifyCodeMemory(h, i.data(), 1024); }},
    {"verify EEPROM", [](ProgrammerHost& h, std::vector<std::uint8_t>& i) { return !VerifyDataMemory(h, i.data(), 1024); }},
};

INSTANTIATE_TEST_SUITE_P(Link, StopTransfers, ::testing::Combine(::testing::ValuesIn(StopCases), ::testing::Bool()));

using StopWhileEntering = LinkTest;

// A chip that never answers costs four attempts of up to 32 sends; a stop ends them at the
// next send. The sends cut short say nothing of the chip (one that is out of step answers a
// later send), so no diagnosis is made of them.
TEST_F(StopWhileEntering, EndsTheAttemptsAtTheNextSend) {
    Line.EchoFromSend = 0;
    Host.Stop = [this] { return Line.Instructions.size() >= 5; };
    EXPECT_FALSE(EnterProgramming(Host));
    EXPECT_EQ(Line.Instructions.size(), 5u);
    EXPECT_EQ(Line.OpenedNames.size(), 1u);
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_EQ(Host.LastLinkDiagnosis.Trouble, LinkTrouble::None);
}

}  // namespace
