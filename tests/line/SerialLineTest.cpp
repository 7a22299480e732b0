// The bit-banged line: order of line changes, the SPI byte, refusal and line failures.
#include <gtest/gtest.h>

#include "tests/support/LinkFixture.h"

namespace {

using K = LineEvent::Kind;

struct Step {
    K What;
    bool Value;
};

std::vector<Step> Steps(const std::vector<LineEvent>& events) {
    std::vector<Step> steps;
    for (const auto& e : events) steps.push_back({e.What, e.Value});
    return steps;
}

bool operator==(const Step& a, const Step& b) { return a.What == b.What && a.Value == b.Value; }

void PrintTo(const Step& s, std::ostream* os) { *os << "{" << s.What << "," << s.Value << "}"; }

class SerialLineTest : public LinkTest {};

TEST_F(SerialLineTest, OpenLinkLowersMosiAndSckBeforeReset_CloseLinkReleasesResetBeforeClosing) {
    ASSERT_TRUE(OpenLink(SerialLine, "ttyS7"));
    EXPECT_TRUE(SerialLine.IsOpen());
    EXPECT_EQ(Line.OpenedNames, std::vector<std::string>{"ttyS7"});
    CloseLink(SerialLine);
    EXPECT_FALSE(SerialLine.IsOpen());
    const std::vector<Step> expected{{K::Open, true},  {K::Purge, true}, {K::Dtr, false},
                                     {K::Rts, false},  {K::Break, true}, {K::Break, false},
                                     {K::Purge, true}, {K::Close, false}};
    EXPECT_EQ(Steps(Line.Events), expected);
}

TEST_F(SerialLineTest, RefusedPortLeavesEveryLineUntouched) {
    Line.RefuseOpen = true;
    EXPECT_FALSE(OpenLink(SerialLine, "ttyS0"));
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_EQ(Steps(Line.Events), (std::vector<Step>{{K::Open, false}}));
}

TEST_F(SerialLineTest, ClosingAClosedLineDoesNothing) {
    EXPECT_TRUE(SerialLine.Close());
    CloseLink(SerialLine);
    EXPECT_TRUE(Line.Events.empty());
}

TEST_F(SerialLineTest, TransferByteDrivesMosiMsbFirstWithFourLineCallsPerBit) {
    ASSERT_TRUE(OpenLink(SerialLine, "ttyS0"));
    Line.Events.clear();
    const auto before = SerialLine.LineOperations();
    TransferByte(SerialLine, 0xA5);
    EXPECT_EQ(SerialLine.LineOperations() - before, 32u);
    ASSERT_EQ(Line.Events.size(), 32u);
    const bool mosi[8] = {true, false, true, false, false, true, false, true};
    for (int bit = 0; bit < 8; ++bit) {
        const auto* e = &Line.Events[static_cast<std::size_t>(4 * bit)];
        EXPECT_EQ(Step({e[0].What, e[0].Value}), Step({K::Dtr, mosi[bit]})) << "bit " << bit;
        EXPECT_EQ(Step({e[1].What, e[1].Value}), Step({K::Rts, true}));
        EXPECT_EQ(e[2].What, K::Cts);
        EXPECT_EQ(Step({e[3].What, e[3].Value}), Step({K::Rts, false}));
    }
}

TEST_F(SerialLineTest, StuckCtsGivesAllZeroOrAllOne) {
    for (const auto& [level, expected] : {std::pair{false, 0x00}, std::pair{true, 0xFF}}) {
        Line.StuckCts = level;
        ASSERT_TRUE(OpenLink(SerialLine, "ttyS0"));
        for (int out : {0x00, 0x5A, 0xFF}) {
            EXPECT_EQ(TransferByte(SerialLine, static_cast<std::uint8_t>(out)), expected) << "CTS " << level;
        }
        CloseLink(SerialLine);
    }
}

TEST_F(SerialLineTest, TransferByteReadsTheSlaveByteMsbFirst) {
    Line.Answer = [](const Instruction&) -> std::uint8_t { return 0xC6; };
    ASSERT_TRUE(OpenLink(SerialLine, "ttyS0"));
    for (std::uint8_t b : {0x01, 0x02, 0x03}) TransferByte(SerialLine, b);
    EXPECT_EQ(TransferByte(SerialLine, 0xFF), 0xC6);
}

// A line that fails at each point of a byte: TransferByte gives 0 and nothing more reaches
// the port but the release of reset at close, until the next open.
TEST_F(SerialLineTest, FailedLineOperationStopsTheByteAndEveryLaterOperation) {
    for (long failAt = 0; failAt < 32; ++failAt) {
        FakeLine line;
        line.Answer = [](const Instruction&) -> std::uint8_t { return 0xFF; };
        line.StuckCts = true;
        SerialLine.SetBackendResolver([&line](const std::string&) { return &line; });
        ASSERT_TRUE(OpenLink(SerialLine, "ttyS0"));
        const long opsAfterOpen = line.Ops;
        line.FailAfterOps = opsAfterOpen + failAt;
        EXPECT_EQ(TransferByte(SerialLine, 0xFF), 0) << failAt;
        EXPECT_TRUE(SerialLine.Failed());
        EXPECT_EQ(line.Ops, opsAfterOpen + failAt + 1) << "operations after the failure";
        EXPECT_FALSE(SerialLine.GetCts());
        TransferByte(SerialLine, 0xFF);
        CloseLink(SerialLine);
        // Closing still tries once to end the break, so the chip is not left in reset.
        EXPECT_EQ(line.Ops, opsAfterOpen + failAt + 2);
        EXPECT_TRUE(line.OnlyResetReleaseAfterFailure());
        EXPECT_FALSE(SerialLine.IsOpen());
        ASSERT_GE(line.Events.size(), 2u);
        EXPECT_EQ(line.Events.back().What, K::Close);
        EXPECT_EQ(line.Events[line.Events.size() - 2].What, K::Break);
        EXPECT_FALSE(line.Events[line.Events.size() - 2].Value);
        // A fresh open forgets the failure.
        line.FailAfterOps = -1;
        ASSERT_TRUE(OpenLink(SerialLine, "ttyS0"));
        EXPECT_FALSE(SerialLine.Failed());
        EXPECT_EQ(TransferByte(SerialLine, 0x00), 0xFF);
        CloseLink(SerialLine);
    }
}

TEST_F(SerialLineTest, FailureWhileOpeningTheLinkClosesItAgain) {
    for (long failAt : {0, 1, 2, 3}) {  // purge, DTR, RTS, break
        FakeLine line;
        line.FailAfterOps = failAt;
        SerialLine.SetBackendResolver([&line](const std::string&) { return &line; });
        EXPECT_FALSE(OpenLink(SerialLine, "ttyS0")) << failAt;
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_FALSE(line.IsOpen());
    }
}

TEST_F(SerialLineTest, NoBackendForANameMeansTheLineDoesNotOpen) {
    SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
    EXPECT_FALSE(OpenLink(SerialLine, "nowhere"));
    EXPECT_FALSE(SerialLine.IsOpen());
}

}  // namespace
