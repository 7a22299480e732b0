// The Program command's option combinations against the virtual chip: one table of cases with
// the options, the chip's state before, the message, the step names shown and what the chip
// holds afterwards. Byte-mode AT90S2313 unless a case needs fuses (ATmega8).
#include <algorithm>
#include <functional>

#include "CommandFixture.h"
#include "commands/FuseText.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"

namespace {

struct ProgramCase {
    const char* Name;
    std::function<void(CommandTest&)> Arrange;
    const char* Message;
    std::vector<std::string> ModeLabels;  // English, in order
    std::function<void(CommandTest&)> Check;
};

void UserImages()
{
    CommandTest::FillPattern(CodeBuffer, 11);
    CommandTest::FillPattern(DataBuffer, 12);
}

void Use(CommandTest& t, const std::string& device, const std::string& chip = "")
{
    t.SelectDevice(device, chip);
    UserImages();
}

void AllOptionsOff(CommandTest& t)
{
    ProgramSettings& s = t.Host.Settings;
    s.Signature = s.ChipErase = s.BankCheck = s.WriteProg = s.WriteData = s.WriteFuse = s.Verify =
        s.Protect = false;
    s.ProtectLevel = 0;
}

bool NothingSent(CommandTest& t)
{
    return t.Chip().Counters().Opens == 0;
}

int TimesShown(const CommandTest& t, const std::string& memory)
{
    return static_cast<int>(std::count(t.Host.ProgLabels.begin(), t.Host.ProgLabels.end(), Shown(memory)));
}

void ChipHoldsImages(CommandTest& t)
{
    EXPECT_EQ(t.Chip().Flash(), CodeBuffer);
    EXPECT_EQ(t.Chip().Eeprom(), DataBuffer);
}

// A flash byte already at 0x00 cannot be programmed to anything else without an erase.
void StuckCodeByte(CommandTest& t)
{
    t.Host.Settings.ChipErase = false;
    t.Host.Settings.BankCheck = false;
    t.Chip().Flash()[10] = 0x00;
    CodeBuffer[10] = 0x5A;
}

constexpr std::uint8_t Unlocked = 0xFF;

// The question as the recording host shows it: the translated head, then one line per fuse.
std::string FuseQuestion(const std::vector<std::string>& lines)
{
    std::string question = Shown("Write these fuse values to the chip?");
    for (const std::string& line : lines) {
        const auto colon = line.find(':');
        question += "\n" + Shown(line.substr(0, colon)) + line.substr(colon);
    }
    return question;
}

const ProgramCase Cases[] = {
    {"AllOptionsOffSendsNothing", AllOptionsOff, "Program End", {},
     [](CommandTest& t) { EXPECT_TRUE(NothingSent(t)); }},
    {"WrongChipIsNeitherErasedNorWritten",
     [](CommandTest& t) {
         Use(t, "AT90S2313", "ATmega8");
         CommandTest::FillPattern(t.Chip().Flash(), 20);
     },
     "Signature Error", {},
     [](CommandTest& t) {
         std::vector<std::uint8_t> before(t.Chip().Flash().size());
         CommandTest::FillPattern(before, 20);
         EXPECT_EQ(t.Chip().Flash(), before);
     }},
    {"NoPortFailsTheSignature", [](CommandTest& t) { t.Host.Port = "/dev/ttyNOWHERE"; },
     "Signature Error", {}, [](CommandTest&) {}},
    {"EraseWithoutInstructionStops",
     [](CommandTest& t) {
         DeviceParams.ChipErase = 0;
         t.Chip().Flash()[0] = 0x12;
     },
     "ChipErase Error", {},
     [](CommandTest& t) {
         EXPECT_EQ(t.Chip().Flash()[0], 0x12);
         EXPECT_EQ(TimesShown(t, "CodeMemory"), 0);
     }},
    {"BlankCheckWithoutEraseFindsData",
     [](CommandTest& t) {
         t.Host.Settings.ChipErase = false;
         t.Chip().Flash()[5] = 0x00;
     },
     "Blank Check Error!", {"Blank Check"},
     [](CommandTest& t) {
         // Nothing was written: only the byte that was there before is programmed.
         EXPECT_EQ(std::count(t.Chip().Flash().begin(), t.Chip().Flash().end(), 0xFF),
                   static_cast<long>(t.Chip().Flash().size() - 1));
         EXPECT_TRUE(CommandTest::AllErased(t.Chip().Eeprom()));
     }},
    {"FullDefaultRun", [](CommandTest& t) { CommandTest::FillPattern(t.Chip().Flash(), 21); },
     "Program End", {"Blank Check", "Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) {
         ChipHoldsImages(t);
         EXPECT_EQ(t.Chip().LockBits(), Unlocked);
     }},
    {"EepromOnlyIsWrittenAndVerified", [](CommandTest& t) { t.Host.Settings.WriteProg = false; },
     "Program End", {"Blank Check", "Program Device", "Verify Device"},
     [](CommandTest& t) {
         EXPECT_TRUE(CommandTest::AllErased(t.Chip().Flash()));
         EXPECT_EQ(t.Chip().Eeprom(), DataBuffer);
         EXPECT_EQ(TimesShown(t, "CodeMemory"), 1);  // the blank check only
     }},
    {"VerifyWithBothWritesOffReadsNothing",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.Verify = true;
     },
     "Program End", {"Verify Device"}, [](CommandTest& t) { EXPECT_TRUE(NothingSent(t)); }},
    {"CodeByteThatDoesNotProgram",
     [](CommandTest& t) {
         StuckCodeByte(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 1;
     },
     "Verify Error!", {"Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) {
         EXPECT_EQ(t.Host.ProgLabels.back(), Shown("CodeMemory"));  // EEPROM not verified
         EXPECT_EQ(t.Chip().LockBits(), Unlocked);
     }},
    // A write step that did not run to its end stops the run with its own message, whether or
    // not a verify would follow.
    {"DeadLineStopsAtTheCodeWrite",
     [](CommandTest& t) {
         t.Host.Settings.Signature = t.Host.Settings.ChipErase = t.Host.Settings.BankCheck = false;
         t.Chip().FailLineAfter(0);
     },
     "Write Error!", {"Program Device"},
     [](CommandTest& t) { EXPECT_TRUE(CommandTest::AllErased(t.Chip().Flash())); }},
    {"EveryCheckOffOnAPortThatCannotBeOpened",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.WriteProg = true;
         t.Host.Port = "/dev/ttyNOWHERE";
     },
     "Write Error!", {"Program Device"}, [](CommandTest&) {}},
    {"EepromWriteWithoutProgrammingModeStopsBeforeTheVerify",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.WriteData = t.Host.Settings.Verify = true;
         t.Chip().FailProgrammingEnables(-1);
     },
     "Write Error!", {"Program Device"},
     [](CommandTest& t) { EXPECT_TRUE(CommandTest::AllErased(t.Chip().Eeprom())); }},
    {"CodeWriteFailingMidwayStopsBeforeTheEeprom",
     [](CommandTest& t) {
         t.Host.OnProgLbl = [&t](const std::string& label) {
             if (label == Shown("CodeMemory") && t.Host.ModeLabels.back() == Shown("Program Device"))
                 t.Chip().FailLineAfter(3000);
         };
     },
     "Write Error!", {"Blank Check", "Program Device"},
     [](CommandTest& t) {
         EXPECT_TRUE(CommandTest::AllErased(t.Chip().Eeprom()));
         EXPECT_FALSE(CommandTest::AllErased(t.Chip().Flash()));
     }},
    {"AMemoryTheDeviceCannotWriteIsLeftOut",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.WriteProg = t.Host.Settings.WriteData = true;
         DeviceParams.WriteProgram = 0;
         DeviceParams.WriteEEPROM = 0;
     },
     "Program End", {"Program Device", "Program Device"}, [](CommandTest& t) { EXPECT_TRUE(NothingSent(t)); }},
    {"ProtectLevelNoneStillSendsTheLockInstruction",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
     },
     "Program End", {},
     [](CommandTest& t) {
         EXPECT_EQ(t.Chip().Counters().Opens, 1u);
         EXPECT_EQ(t.Chip().LockBits(), Unlocked);
     }},
    {"ProtectLevelProgramDisableLocksWrites",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 1;
     },
     "Program End", {},
     [](CommandTest& t) { EXPECT_EQ(t.Chip().LockBits() & 0x03, 0x02); }},
    // A lock step that was asked for and did not happen ends the run with its own message: the
    // user asked for a protected chip and does not have one.
    {"ProtectWithoutSelectionWritesNoLockBitsAndSaysSo",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = -1;
     },
     "Lock Bits Error", {},
     [](CommandTest& t) {
         EXPECT_TRUE(NothingSent(t));
         EXPECT_EQ(t.Chip().LockBits(), Unlocked);
     }},
    {"ProtectOnADeviceWithoutLockInstruction",
     [](CommandTest& t) {
         Use(t, "ATtiny26");
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 2;
     },
     "Lock Bits Error", {},
     [](CommandTest& t) {
         EXPECT_TRUE(NothingSent(t));
         EXPECT_EQ(t.Chip().LockBits(), Unlocked);
     }},
    {"ProtectWithoutProgrammingMode",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 1;
         t.Chip().FailProgrammingEnables(-1);
     },
     "Lock Bits Error", {}, [](CommandTest& t) { EXPECT_EQ(t.Chip().LockBits(), Unlocked); }},
    {"WriteFuseWritesOnlyTypedBoxesWithAValueAfterAYes",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         AllOptionsOff(t);
         t.Host.Settings.WriteFuse = true;
         t.Host.FuseTexts = {" 0xE2", "", ""};
         t.Host.Typed = {true, true, false};
         t.Host.Answer = true;
     },
     "Program End", {},
     [](CommandTest& t) {
         EXPECT_EQ(t.Host.Questions, std::vector<std::string>{FuseQuestion({"Low fuse: E2"})});
         EXPECT_EQ(t.Chip().Fuses()[0], 0xE2);
         EXPECT_EQ(t.Chip().Fuses()[1], t.Chip().Chip().FuseDefaults[1]);
         EXPECT_EQ(t.Chip().Counters().Opens, 2u);  // the write, then its read-back
     }},
    // A value a Read put in a box is the chip's own: it is neither asked about nor written back.
    {"FuseValuesFromAReadAreNotWritten",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         t.Host.FuseTexts = {"E2", "C9", ""};
         t.Host.Answer = true;
     },
     "Program End", {"Blank Check", "Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) {
         EXPECT_TRUE(t.Host.Questions.empty());
         EXPECT_EQ(t.Chip().Fuses(), t.Chip().Chip().FuseDefaults);
         ChipHoldsImages(t);
     }},
    // The question comes before anything is sent and names the bytes that will be sent, with
    // the typed byte and the bits kept where the guard changes one (this device's fuse bits are
    // not known: the classic forcing); No leaves the fuses out and the run goes on.
    {"FuseQuestionAnsweredNoProgramsTheMemoriesOnly",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         t.Host.FuseTexts = {"E2", "FF", "1"};
         t.Host.Typed = {true, true, false};
         t.Host.OnQuestion = [&t] { EXPECT_EQ(t.Chip().Counters().Opens, 0u); };
     },
     "Program End", {"Blank Check", "Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) {
         EXPECT_EQ(t.Host.Questions,
                   std::vector<std::string>{FuseQuestion({"Low fuse: E2", "High fuse: DF"}) + " T((typed FF))\n  " +
                                            Shown("Bit 5 kept programmed: this device's fuse bits are not known, and "
                                                  "on most chips bit 5 of the high fuse is SPIEN, without which the "
                                                  "chip no longer answers serial programming.")});
         EXPECT_EQ(t.Chip().Fuses(), t.Chip().Chip().FuseDefaults);
         ChipHoldsImages(t);
     }},
    {"FuseWriteThatDoesNotHappenStopsTheRun",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         AllOptionsOff(t);
         t.Host.Settings.WriteFuse = t.Host.Settings.Protect = true;
         t.Host.FuseTexts = {"E2", "", ""};
         t.Host.Typed = {true, false, false};
         t.Host.Answer = true;
         t.Chip().RefuseOpen(true);
     },
     "Fuse Write Error", {}, [](CommandTest& t) { EXPECT_EQ(t.Chip().LockBits(), Unlocked); }},
    // The user meant a value that the program cannot know: nothing is asked and nothing sent.
    {"ATypedBoxThatHoldsNoNumberStopsTheRunFirst",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         t.Host.Settings.WriteFuse = true;
         t.Host.FuseTexts = {"E2", "", "zz"};
         t.Host.Typed = {true, false, true};
         t.Host.Answer = true;
     },
     ExtendedFuseBoxRefusalMessage, {},
     [](CommandTest& t) {
         EXPECT_TRUE(t.Host.Questions.empty());
         EXPECT_TRUE(NothingSent(t));
     }},
    // Lock bits that protect the fuses: the chip takes the write and keeps its value.
    {"FuseTheChipDoesNotTakeStopsTheRun",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         AllOptionsOff(t);
         t.Host.Settings.WriteFuse = t.Host.Settings.Protect = true;
         t.Host.FuseTexts = {"E2", "", ""};
         t.Host.Typed = {true, false, false};
         t.Host.Answer = true;
         t.Chip().LockBits() = 0xFE;  // LB1 programmed
     },
     "Fuse Write Error", {}, [](CommandTest& t) { EXPECT_EQ(t.Chip().Fuses()[0], t.Chip().Chip().FuseDefaults[0]); }},
    // Lock bits are cleared only by an erase: a lower level sent to a locked chip changes nothing.
    {"LockLevelTheChipDoesNotTakeSaysSo",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 0;
         t.Chip().LockBits() = 0xFC;
     },
     "Lock Bits Error", {}, [](CommandTest& t) { EXPECT_EQ(t.Chip().LockBits(), 0xFC); }},
    {"WriteFuseWithEmptyBoxesSendsNothing",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         AllOptionsOff(t);
         t.Host.Settings.WriteFuse = true;
     },
     "Program End", {}, [](CommandTest& t) { EXPECT_TRUE(NothingSent(t)); }},
    {"FusesAreNotWrittenAfterAFailedVerify",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         StuckCodeByte(t);
         t.Host.FuseTexts = {"E2", "", ""};
         t.Host.Typed = {true, false, false};
         t.Host.Answer = true;
     },
     "Verify Error!", {"Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) { EXPECT_EQ(t.Chip().Fuses()[0], t.Chip().Chip().FuseDefaults[0]); }},
    {"FusesAreWrittenBeforeTheLockBits",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         t.Host.FuseTexts = {"E2", "", ""};
         t.Host.Typed = {true, false, false};
         t.Host.Answer = true;
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 1;
     },
     "Program End", {"Blank Check", "Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) {
         EXPECT_EQ(t.Chip().Fuses()[0], 0xE2);
         EXPECT_EQ(t.Chip().LockBits() & 0x03, 0x02);
     }},
};

class ProgramCommandTest : public CommandTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramCommandTest, RunsTheConfiguredSteps)
{
    const ProgramCase& c = GetParam();
    Use(*this, "AT90S2313");
    c.Arrange(*this);
    const auto codeBefore = CodeBuffer;
    const auto dataBefore = DataBuffer;

    const CommandOutcome outcome = ProgramCommand(Host);

    EXPECT_EQ(outcome.Message, c.Message);
    EXPECT_EQ(outcome.Succeeded, std::string(c.Message) == "Program End");
    EXPECT_FALSE(outcome.ImagesChanged);
    EXPECT_EQ(CodeBuffer, codeBefore);
    EXPECT_EQ(DataBuffer, dataBefore);
    std::vector<std::string> shown;
    for (const std::string& label : c.ModeLabels)
        shown.push_back(Shown(label));
    EXPECT_EQ(Host.ModeLabels, shown);
    EXPECT_FALSE(Chip().IsOpen());
    c.Check(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCommandTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
