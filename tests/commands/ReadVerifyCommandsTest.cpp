// Read, Verify, Blank check and Device erase against the virtual chip: one table of cases, each
// with what it puts on the chip and in the images, the outcome it expects and what must hold
// afterwards. The device is the small byte-mode AT90S2313 so that every case runs whole memories.
#include <algorithm>
#include <functional>

#include "CommandFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"

namespace {

using Command = CommandOutcome (*)(ProgrammerHost&);

struct CommandCase {
    const char* Name;
    Command Run;
    std::function<void(CommandTest&)> Arrange;
    const char* Message;
    bool Succeeded;
    bool ImagesChanged;
    std::vector<std::string> ModeLabels;  // English, in order
    std::function<void(CommandTest&)> Check;
};

void NoCheck(CommandTest&) {}

// Chip and images hold the same contents.
void ChipMatchesImages(CommandTest& t)
{
    CommandTest::FillPattern(CodeBuffer, 1);
    CommandTest::FillPattern(DataBuffer, 2);
    t.Chip().Flash() = CodeBuffer;
    t.Chip().Eeprom() = DataBuffer;
}

// The images hold data the user still wants, the chip something else.
void ImagesHoldUserData(CommandTest& t)
{
    CommandTest::FillPattern(CodeBuffer, 3);
    CommandTest::FillPattern(DataBuffer, 4);
    CommandTest::FillPattern(t.Chip().Flash(), 5);
}

void ImagesStillUserData(CommandTest&)
{
    std::vector<std::uint8_t> code(CodeBuffer.size()), data(DataBuffer.size());
    CommandTest::FillPattern(code, 3);
    CommandTest::FillPattern(data, 4);
    EXPECT_EQ(CodeBuffer, code);
    EXPECT_EQ(DataBuffer, data);
}

void NoSignatureChecks(CommandTest& t)
{
    t.Host.Settings.SigCheckOnRead = false;
    t.Host.Settings.SigCheckOnVerify = false;
}

void ImagesErased(CommandTest&)
{
    EXPECT_TRUE(CommandTest::AllErased(CodeBuffer));
    EXPECT_TRUE(CommandTest::AllErased(DataBuffer));
}

// Strikes the chip with a fault once the EEPROM read begins (its label is shown first).
void FaultAtEepromRead(CommandTest& t, std::function<void(VirtualTarget&)> fault)
{
    NoSignatureChecks(t);
    t.Host.OnProgLbl = [&t, fault](const std::string& label) {
        if (label == Shown("DataMemory")) fault(t.Chip());
    };
}

void CodeReadEepromErased(CommandTest& t)
{
    EXPECT_EQ(CodeBuffer, t.Chip().Flash());
    EXPECT_TRUE(CommandTest::AllErased(DataBuffer));
}

bool ShowedMemory(const CommandTest& t, const std::string& memory)
{
    return std::count(t.Host.ProgLabels.begin(), t.Host.ProgLabels.end(), Shown(memory)) > 0;
}

const CommandCase Cases[] = {
    {"ReadGivesChipContents", ReadCommand,
     [](CommandTest& t) {
         ImagesHoldUserData(t);
         CommandTest::FillPattern(t.Chip().Eeprom(), 6);
     },
     "", true, true, {"Read Device"},
     [](CommandTest& t) {
         EXPECT_EQ(CodeBuffer, t.Chip().Flash());
         EXPECT_EQ(DataBuffer, t.Chip().Eeprom());
     }},
    {"ReadWithoutEepromLeavesItErased", ReadCommand,
     [](CommandTest& t) {
         ImagesHoldUserData(t);
         CommandTest::FillPattern(t.Chip().Eeprom(), 6);
         t.Host.Settings.ReadVerifyEeprom = false;
     },
     "", true, true, {"Read Device"},
     [](CommandTest& t) {
         EXPECT_EQ(CodeBuffer, t.Chip().Flash());
         EXPECT_TRUE(CommandTest::AllErased(DataBuffer));
         EXPECT_FALSE(ShowedMemory(t, "DataMemory"));
     }},
    {"ReadOfWrongChipKeepsImages", ReadCommand,
     [](CommandTest& t) {
         t.SelectDevice("AT90S2313", "ATmega8");
         ImagesHoldUserData(t);
     },
     "Signature Error", false, false, {"Read Device"}, ImagesStillUserData},
    {"ReadWithSignatureCheckOffReadsAnyChip", ReadCommand,
     [](CommandTest& t) {
         t.SelectDevice("AT90S2313", "ATmega8");
         NoSignatureChecks(t);
         CommandTest::FillPattern(t.Chip().Flash(), 9);
     },
     "", true, true, {"Read Device"},
     [](CommandTest& t) {
         const std::vector<std::uint8_t> start(t.Chip().Flash().begin(),
                                               t.Chip().Flash().begin() + static_cast<long>(CodeBuffer.size()));
         EXPECT_EQ(CodeBuffer, start);
     }},
    {"ReadWithoutPortClearsImages", ReadCommand,
     [](CommandTest& t) {
         ImagesHoldUserData(t);
         NoSignatureChecks(t);
         t.Host.Port = "/dev/ttyNOWHERE";
     },
     "Read Error", false, true, {"Read Device"}, ImagesErased},
    // A record with a memory larger than any image that can be saved (set without the check
    // at load) is refused before the chip is touched.
    {"ReadOfMemoryTooLargeToSaveIsRefused", ReadCommand,
     [](CommandTest& t) {
         ImagesHoldUserData(t);
         DeviceParams.CodeMemory = 16 * 1024 * 1024;
     },
     DeviceRefusalMessage, false, false, {"Read Device"},
     [](CommandTest& t) {
         ImagesStillUserData(t);
         EXPECT_EQ(t.Chip().Counters().LineOperations, 0u);
     }},
    {"ReadOfSilentChipFailsSignature", ReadCommand,
     [](CommandTest& t) {
         ImagesHoldUserData(t);
         t.Chip().FailProgrammingEnables(-1);
     },
     "Signature Error", false, false, {"Read Device"}, ImagesStillUserData},
    {"ReadOverDeadLine", ReadCommand,
     [](CommandTest& t) {
         NoSignatureChecks(t);
         t.Chip().FailLineAfter(3000);
     },
     "Read Error", false, true, {"Read Device"},
     [](CommandTest& t) { EXPECT_FALSE(t.Chip().IsOpen()); }},
    // The code memory was read; the EEPROM read that follows fails. The views show what was
    // read (code) and what was not (erased), and the outcome says so.
    {"ReadWithEepromProgrammingModeRefused", ReadCommand,
     [](CommandTest& t) {
         CommandTest::FillPattern(t.Chip().Flash(), 10);
         CommandTest::FillPattern(t.Chip().Eeprom(), 11);
         FaultAtEepromRead(t, [](VirtualTarget& chip) { chip.FailProgrammingEnables(-1); });
     },
     "Read Error", false, true, {"Read Device"}, CodeReadEepromErased},
    {"ReadWithEepromLineDeadMidway", ReadCommand,
     [](CommandTest& t) {
         CommandTest::FillPattern(t.Chip().Flash(), 10);
         CommandTest::FillPattern(t.Chip().Eeprom(), 11);
         FaultAtEepromRead(t, [](VirtualTarget& chip) { chip.FailLineAfter(2000); });
     },
     "Read Error", false, true, {"Read Device"},
     [](CommandTest& t) { EXPECT_EQ(CodeBuffer, t.Chip().Flash()); }},
    {"ReadWithoutEepromReadInstruction", ReadCommand,
     [](CommandTest& t) {
         DeviceParams.ReadEEPROM = 0;
         CommandTest::FillPattern(t.Chip().Eeprom(), 7);
     },
     "", true, true, {"Read Device"},
     [](CommandTest&) { EXPECT_TRUE(CommandTest::AllErased(DataBuffer)); }},

    {"VerifyOfMatchingChip", VerifyCommand, ChipMatchesImages, "Verify OK", true, false,
     {"Verify Device"},
     [](CommandTest& t) {
         EXPECT_EQ(CodeBuffer, t.Chip().Flash());
         EXPECT_EQ(DataBuffer, t.Chip().Eeprom());
     }},
    {"VerifyWithDataByteChangedReadsBothMemories", VerifyCommand,
     [](CommandTest& t) {
         ChipMatchesImages(t);
         DataBuffer[DataBuffer.size() - 1] ^= 0x01;
     },
     "Verify Error!", false, false, {"Verify Device"},
     [](CommandTest& t) { EXPECT_TRUE(ShowedMemory(t, "DataMemory")); }},
    {"VerifyWithCodeByteChangedStopsBeforeEeprom", VerifyCommand,
     [](CommandTest& t) {
         ChipMatchesImages(t);
         CodeBuffer[100] ^= 0x80;
     },
     "Verify Error!", false, false, {"Verify Device"},
     [](CommandTest& t) { EXPECT_FALSE(ShowedMemory(t, "DataMemory")); }},
    {"VerifyWithoutEepromIgnoresADifferentEeprom", VerifyCommand,
     [](CommandTest& t) {
         ChipMatchesImages(t);
         DataBuffer[7] ^= 0x01;
         t.Host.Settings.ReadVerifyEeprom = false;
     },
     "Verify OK", true, false, {"Verify Device"},
     [](CommandTest& t) { EXPECT_FALSE(ShowedMemory(t, "DataMemory")); }},
    {"VerifyOfWrongChip", VerifyCommand, [](CommandTest& t) { t.SelectDevice("AT90S2313", "ATmega328P"); },
     "Signature Error", false, false, {"Verify Device"},
     [](CommandTest& t) { EXPECT_FALSE(ShowedMemory(t, "CodeMemory")); }},
    {"VerifyWithoutPort", VerifyCommand,
     [](CommandTest& t) {
         NoSignatureChecks(t);
         t.Host.Port = "/dev/ttyNOWHERE";
     },
     "Verify Error!", false, false, {"Verify Device"}, NoCheck},
    {"VerifyOverDeadLine", VerifyCommand,
     [](CommandTest& t) {
         ChipMatchesImages(t);
         t.Chip().FailLineAfter(5000);
     },
     "Verify Error!", false, false, {"Verify Device"},
     [](CommandTest& t) { EXPECT_FALSE(t.Chip().IsOpen()); }},

    {"BlankCheckOfErasedChipIgnoresImages", BlankCheckCommand,
     [](CommandTest&) {
         CommandTest::FillPattern(CodeBuffer, 3);
         CommandTest::FillPattern(DataBuffer, 4);
     },
     "Blank check OK!", true, false, {"Blank Check"},
     [](CommandTest& t) {
         ImagesStillUserData(t);
         EXPECT_TRUE(ShowedMemory(t, "DataMemory"));
     }},
    {"BlankCheckOfProgrammedFlash", BlankCheckCommand,
     [](CommandTest& t) { t.Chip().Flash()[1000] = 0x7F; },
     "Blank Check Error!", false, false, {"Blank Check"},
     [](CommandTest& t) { EXPECT_FALSE(ShowedMemory(t, "DataMemory")); }},
    {"BlankCheckOfProgrammedEeprom", BlankCheckCommand,
     [](CommandTest& t) { t.Chip().Eeprom()[0] = 0x00; },
     "Blank Check Error!", false, false, {"Blank Check"}, NoCheck},
    {"BlankCheckWithoutPort", BlankCheckCommand, [](CommandTest& t) { t.Host.Port = "/dev/ttyNOWHERE"; },
     "Blank Check Error!", false, false, {"Blank Check"}, NoCheck},

    {"EraseLeavesImagesAlone", DeviceEraseCommand,
     [](CommandTest& t) {
         ImagesHoldUserData(t);
         CommandTest::FillPattern(t.Chip().Eeprom(), 8);
     },
     "Device Erased", true, false, {},
     [](CommandTest& t) {
         ImagesStillUserData(t);
         EXPECT_TRUE(CommandTest::AllErased(t.Chip().Flash()));
         EXPECT_TRUE(CommandTest::AllErased(t.Chip().Eeprom()));
         EXPECT_EQ(BlankCheckCommand(t.Host).Message, "Blank check OK!");
     }},
    {"EraseWithoutPort", DeviceEraseCommand, [](CommandTest& t) { t.Host.Port = "/dev/ttyNOWHERE"; },
     "ChipErase Error", false, false, {}, NoCheck},
    {"EraseOfDeviceWithoutEraseInstruction", DeviceEraseCommand,
     [](CommandTest& t) {
         DeviceParams.ChipErase = 0;
         t.Chip().Flash()[0] = 0x12;
     },
     "ChipErase Error", false, false, {},
     [](CommandTest& t) { EXPECT_EQ(t.Chip().Flash()[0], 0x12); }},
};

class ToolbarCommandTest : public CommandTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ToolbarCommandTest, EndsWithItsMessage)
{
    const CommandCase& c = GetParam();
    SelectDevice("AT90S2313");
    c.Arrange(*this);

    const CommandOutcome outcome = c.Run(Host);

    EXPECT_EQ(outcome.Message, c.Message);
    EXPECT_EQ(outcome.Succeeded, c.Succeeded);
    EXPECT_EQ(outcome.ImagesChanged, c.ImagesChanged);
    std::vector<std::string> shown;
    for (const std::string& label : c.ModeLabels)
        shown.push_back(Shown(label));
    EXPECT_EQ(Host.ModeLabels, shown);
    // Whatever happened, the chip is out of reset and the port closed.
    EXPECT_FALSE(Chip().IsOpen());
    EXPECT_FALSE(Host.InProgMode);
    c.Check(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolbarCommandTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
