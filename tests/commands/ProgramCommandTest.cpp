// The Program command's option combinations against the virtual chip: one table of cases with
// the options, the chip's state before, the message, the step names shown and what the chip
// holds afterwards. Byte-mode AT90S2313 unless a case needs fuses (ATmega8).
#include <algorithm>
#include <functional>

#include "CommandFixture.h"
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
    {"DeadLineShowsAsVerifyError",
     [](CommandTest& t) {
         t.Host.Settings.Signature = t.Host.Settings.ChipErase = t.Host.Settings.BankCheck = false;
         t.Chip().FailLineAfter(0);
     },
     "Verify Error!", {"Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) { EXPECT_TRUE(CommandTest::AllErased(t.Chip().Flash())); }},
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
    {"ProtectWithoutSelectionSkipsTheLockStep",
     [](CommandTest& t) {
         AllOptionsOff(t);
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = -1;
     },
     "Program End", {},
     [](CommandTest& t) {
         EXPECT_TRUE(NothingSent(t));
         EXPECT_EQ(t.Chip().LockBits(), Unlocked);
     }},
    {"WriteFuseWritesOnlyBoxesWithAValue",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         AllOptionsOff(t);
         t.Host.Settings.WriteFuse = true;
         t.Host.FuseTexts = {" 0xE2", "", "zz"};
     },
     "Program End", {},
     [](CommandTest& t) {
         EXPECT_EQ(t.Chip().Fuses()[0], 0xE2);
         EXPECT_EQ(t.Chip().Fuses()[1], t.Chip().Chip().FuseDefaults[1]);
         EXPECT_EQ(t.Chip().Counters().Opens, 1u);
     }},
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
     },
     "Verify Error!", {"Program Device", "Program Device", "Verify Device"},
     [](CommandTest& t) { EXPECT_EQ(t.Chip().Fuses()[0], t.Chip().Chip().FuseDefaults[0]); }},
    {"FusesAreWrittenBeforeTheLockBits",
     [](CommandTest& t) {
         Use(t, "ATmega8");
         t.Host.FuseTexts = {"E2", "", ""};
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
