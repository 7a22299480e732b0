// What EnterProgramming leaves in the host when it fails: why the port did not open, or what
// the line showed while the programming-enable instructions went out.
#include <gtest/gtest.h>

#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

class LinkDiagnosisTest : public LinkTest {};

struct DiagnosisCase {
    const char* What;
    void (*Arrange)(FakeLine&);
    LinkDiagnosis Expected;
    bool NoBackend = false;  // the port name is served by no backend at all
};

TEST_F(LinkDiagnosisTest, FailedEntryLeavesWhatTheLineShowed) {
    const DiagnosisCase cases[] = {
        {"refused by a backend that cannot say why", [](FakeLine& l) { l.RefuseOpen = true; },
         {LinkTrouble::PortNotOpened, PortOpenFailure::Other}},
        {"a name no backend serves", [](FakeLine&) {}, {LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort},
         true},
        {"CTS always asserted", [](FakeLine& l) { l.StuckCts = true; },
         {LinkTrouble::MisoAlwaysHigh, PortOpenFailure::None}},
        {"a slave that answers nothing but 0", [](FakeLine& l) { l.EchoFromSend = 0; },
         {LinkTrouble::MisoAlwaysLow, PortOpenFailure::None}},
        {"line dead while reset is asserted", [](FakeLine& l) { l.FailAfterOps = 3; },
         {LinkTrouble::LineFailed, PortOpenFailure::None}},
        {"line dead during the enables",
         [](FakeLine& l) {
             l.EchoFromSend = 0;
             l.FailAfterOps = 200;
         },
         {LinkTrouble::LineFailed, PortOpenFailure::None}},
    };
    for (const DiagnosisCase& c : cases) {
        FakeLine line;
        line.Time = &Clock;
        c.Arrange(line);
        SerialLine.SetBackendResolver(
            [&line, &c](const std::string&) -> LineBackend* { return c.NoBackend ? nullptr : &line; });
        Host.LastLinkDiagnosis = {};
        EXPECT_FALSE(EnterProgramming(Host)) << c.What;
        EXPECT_EQ(Host.LastLinkDiagnosis.Trouble, c.Expected.Trouble) << c.What;
        EXPECT_EQ(Host.LastLinkDiagnosis.OpenFailure, c.Expected.OpenFailure) << c.What;
        EXPECT_FALSE(line.IsOpen()) << c.What;
        SerialLine.Close();  // the line object ends with this round
    }
}

TEST_F(LinkDiagnosisTest, EnteringClearsTheDiagnosisOfAnEarlierFailure) {
    Line.StuckCts = true;
    ASSERT_FALSE(EnterProgramming(Host));
    ASSERT_EQ(Host.LastLinkDiagnosis.Trouble, LinkTrouble::MisoAlwaysHigh);
    Line.StuckCts.reset();
    ASSERT_TRUE(EnterProgramming(Host));
    EXPECT_EQ(Host.LastLinkDiagnosis, LinkDiagnosis{});
    LeaveProgramming(Host);
}

}  // namespace
