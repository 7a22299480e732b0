// Why the chip did not answer, in words: each fault the virtual chip can show, through a real
// command, ends in the command's own message followed by the explanation of what the line showed.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "CommandFixture.h"
#include "commands/DeviceDetection.h"
#include "commands/OutcomeText.h"
#include "platform/IniFile.h"

namespace {

struct FaultCase {
    const char* What;
    void (*Arrange)(CommandTest&);
    LinkDiagnosis Expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.What; }

const FaultCase FaultCases[] = {
    {"port held by another program", [](CommandTest& t) { t.Chip().RefuseOpen(true); },
     {LinkTrouble::PortNotOpened, PortOpenFailure::InUse}},
    {"no such port", [](CommandTest& t) { t.Host.Port = "/dev/ttyNOWHERE"; },
     {LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort}},
    {"adapter gone before the open", [](CommandTest& t) { t.Chip().FailLineAfter(0); },
     {LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort}},
    {"MISO stuck high", [](CommandTest& t) { t.Chip().SetStuckMiso(true); }, {LinkTrouble::MisoAlwaysHigh}},
    {"MISO stuck low", [](CommandTest& t) { t.Chip().SetStuckMiso(false); }, {LinkTrouble::MisoAlwaysLow}},
    {"chip out of step", [](CommandTest& t) { t.Chip().FailProgrammingEnables(-1); }, {LinkTrouble::NoEcho}},
    {"adapter unplugged during the enables", [](CommandTest& t) { t.Chip().FailLineAfter(40); },
     {LinkTrouble::LineFailed}},
};

// Both ways of transferring: pelorix-cli's default is fast transfers.
class InjectedFaultTest : public CommandTest, public testing::WithParamInterface<std::tuple<FaultCase, bool>> {};

TEST_P(InjectedFaultTest, MessageFirstThenWhatTheLineShowed) {
    const auto& [fault, fast] = GetParam();
    SelectDevice("ATtiny13");
    Host.Settings.FastTransfers = fast;
    fault.Arrange(*this);
    const CommandOutcome outcome = ReadCommand(Host);
    ASSERT_FALSE(outcome.Succeeded);
    EXPECT_EQ(outcome.Message, "Signature Error");
    EXPECT_EQ(Host.LastLinkDiagnosis, fault.Expected);
    // A port that did not open never asked the chip: its cause is the message, first and alone.
    const std::string diagnosis = Shown(DiagnosisMessage(fault.Expected));
    EXPECT_EQ(OutcomeText(Host, outcome), fault.Expected.Trouble == LinkTrouble::PortNotOpened
                                              ? diagnosis
                                              : Shown("Signature Error") + "\n" + diagnosis);
    EXPECT_FALSE(Chip().IsOpen());
    EXPECT_FALSE(Host.InProgMode);
}

INSTANTIATE_TEST_SUITE_P(EachFault, InjectedFaultTest, testing::Combine(testing::ValuesIn(FaultCases), testing::Bool()));

using OutcomeTextTest = CommandTest;

// A wrong chip's signature is told with its bytes, the devices of Device.ini that have them and
// where to find more; it is no link fault, so no diagnosis follows.
TEST_F(OutcomeTextTest, AChipThatAnswersWronglyIsNotALinkFault) {
    const IniFile shipped{std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini"};
    const SignatureWording wording{[&](std::uint32_t signature) {
                                       return DevicesWithSignature(shipped, shipped.ReadSections(), signature);
                                   },
                                   "Tool > Detect Device finds the device of the chip"};
    const std::string pointer = "\n" + Shown("Tool > Detect Device finds the device of the chip");
    const std::string read = Shown("Signature Error") + ": T(the chip's signature is ";
    const struct {
        const char* Chip;
        std::string Told;
    } cases[] = {
        {"ATmega328P", read + "1E 95 0F) (ATmega328P)" + pointer},
        {"ATtiny13", read + "1E 90 07) (ATtiny13, ATtiny13A)" + pointer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chip);
        SelectDevice("ATmega8", c.Chip);
        const CommandOutcome outcome = VerifyCommand(Host);
        EXPECT_EQ(outcome.Code, Outcome::SignatureMismatch);
        EXPECT_EQ(Host.LastLinkDiagnosis, LinkDiagnosis{});
        EXPECT_EQ(OutcomeText(Host, outcome, wording), c.Told);
        // Without Device.ini to ask, the bytes alone; the plain message stays its start.
        EXPECT_EQ(OutcomeText(Host, outcome), read + c.Told.substr(read.size(), 8) + ")");
    }
    // A signature no device has says so.
    const SignatureWording none{[](std::uint32_t) { return std::vector<std::string>{}; }, ""};
    SelectDevice("ATmega8", "ATmega328P");
    EXPECT_EQ(OutcomeText(Host, VerifyCommand(Host), none),
              read + "1E 95 0F) (" + Shown("no device of Device.ini has it") + ")");
}

TEST_F(OutcomeTextTest, ASuccessIsToldWithoutTheDiagnosis) {
    Host.LastLinkDiagnosis = {LinkTrouble::NoEcho};
    EXPECT_EQ(OutcomeText(Host, "Program End", false), Shown("Program End"));
    EXPECT_EQ(OutcomeText(Host, "Verify Error!", true),
              Shown("Verify Error!") + "\n" + Shown(DiagnosisMessage({LinkTrouble::NoEcho})));
}

// Each trouble and each reason has words of its own, an FTDI adapter's reasons too (in place of
// the shared reason they map to); permission denied names the group.
TEST_F(OutcomeTextTest, EachTroubleHasItsOwnWords) {
    const LinkDiagnosis all[] = {
        {LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort},
        {LinkTrouble::PortNotOpened, PortOpenFailure::PermissionDenied},
        {LinkTrouble::PortNotOpened, PortOpenFailure::InUse},
        {LinkTrouble::PortNotOpened, PortOpenFailure::Other},
        {LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort, FtdiOpenFailure::NotFound},
        {LinkTrouble::PortNotOpened, PortOpenFailure::PermissionDenied, FtdiOpenFailure::NotPermitted},
        {LinkTrouble::PortNotOpened, PortOpenFailure::InUse, FtdiOpenFailure::Busy},
        {LinkTrouble::PortNotOpened, PortOpenFailure::Other, FtdiOpenFailure::NoBitBang},
        {LinkTrouble::PortNotOpened, PortOpenFailure::Other, FtdiOpenFailure::UsbError},
        {LinkTrouble::MisoAlwaysHigh},
        {LinkTrouble::MisoAlwaysLow},
        {LinkTrouble::NoEcho},
        {LinkTrouble::LineFailed},
    };
    std::set<std::string> texts;
    for (const LinkDiagnosis& diagnosis : all) texts.insert(DiagnosisMessage(diagnosis));
    EXPECT_EQ(texts.size(), std::size(all));
    EXPECT_FALSE(texts.count(""));
    EXPECT_EQ(DiagnosisMessage({}), "");

    const std::string denied = DiagnosisMessage({LinkTrouble::PortNotOpened, PortOpenFailure::PermissionDenied});
    EXPECT_NE(denied.find("permission denied"), std::string::npos);
    EXPECT_NE(denied.find("sudo adduser $USER dialout"), std::string::npos);
    EXPECT_NE(denied.find("log out and in again"), std::string::npos);
    const std::string inUse = DiagnosisMessage({LinkTrouble::PortNotOpened, PortOpenFailure::InUse});
    EXPECT_EQ(inUse.find("permission"), std::string::npos) << "in use is not permission denied";
}

// An Arduino as ISP answers for itself: that it did not answer, stopped answering, or answers
// while the chip does not, each in words of its own that say where to look; so is a port whose
// adapter cannot make the rate asked for.
TEST_F(OutcomeTextTest, AnArduinosTroublesSayWhereToLook) {
    const LinkDiagnosis arduino[] = {
        {LinkTrouble::ArduinoNoAnswer},
        {LinkTrouble::ArduinoStoppedAnswering},
        {LinkTrouble::ArduinoChipNoAnswer},
        {LinkTrouble::PortNotOpened, PortOpenFailure::SettingsRefused},
    };
    std::set<std::string> texts;
    for (const LinkDiagnosis& diagnosis : {LinkDiagnosis{LinkTrouble::NoEcho}, LinkDiagnosis{LinkTrouble::LineFailed},
                                           LinkDiagnosis{LinkTrouble::PortNotOpened, PortOpenFailure::Other}})
        texts.insert(DiagnosisMessage(diagnosis));
    for (const LinkDiagnosis& diagnosis : arduino) {
        EXPECT_TRUE(texts.insert(DiagnosisMessage(diagnosis)).second) << DiagnosisMessage(diagnosis);
        EXPECT_NE(OutcomeOf(diagnosis), Outcome::Done);
    }
    const std::string silent = DiagnosisMessage({LinkTrouble::ArduinoNoAnswer});
    for (const char* cause : {"sketch", "baud rate", "reset"}) EXPECT_NE(silent.find(cause), std::string::npos) << cause;
    const std::string chip = DiagnosisMessage({LinkTrouble::ArduinoChipNoAnswer});
    for (const char* where : {"pins 10", "13", "power"}) EXPECT_NE(chip.find(where), std::string::npos) << where;
    EXPECT_NE(DiagnosisMessage({LinkTrouble::ArduinoStoppedAnswering}).find("during the command"), std::string::npos);
    EXPECT_NE(DiagnosisMessage({LinkTrouble::PortNotOpened, PortOpenFailure::SettingsRefused}).find("baud rate"),
              std::string::npos);
}

}  // namespace
