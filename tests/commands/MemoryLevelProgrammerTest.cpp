// Every command on a programmer that is nothing but the memory-level interface: the commands
// reach the chip through ChipAccess alone, and say what came of it as they do on a line.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "chip/ProgrammingSession.h"
#include "commands/Commands.h"
#include "commands/DeviceDetection.h"
#include "commands/FuseCommands.h"
#include "commands/ProgrammerHost.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "platform/IniFile.h"
#include "tests/support/FakeChipAccess.h"
#include "tests/support/ScratchDirectory.h"

namespace {

constexpr std::uint32_t Mega328Signature = 0x0F951E;

class MemoryLevelHost final : public ProgrammerHost {
public:
    MemoryLevelHost()
        : ProgrammerHost(Session), Device(MakeDevice()), Code(32768, 0xFF), Data(1024, 0xFF),
          Session(Device, NoLayout, Code, Data), Chip(Mega328Signature, 32768, 1024) {
        Session.UseChipAccess(&Chip);
    }

    static TDeviceParams MakeDevice() {
        TDeviceParams device;
        device.CodeMemory = 32768;
        device.DataMemory = 1024;
        device.CodePageSize = 128;
        device.DataPageSize = 4;
        device.Signature = static_cast<std::int32_t>(Mega328Signature);
        return device;
    }

    std::string ComPortText() const override { return "memory level"; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override {
        IsEnabled = enabled;
        if (!enabled) WasDisabled = true;
    }
    void SetProgLbl(const std::string& text) override { Labels.push_back(text); }
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override { return Settings; }
    std::string FuseText(int fuse) const override { return FuseTexts[static_cast<std::size_t>(fuse)]; }
    bool FuseTyped(int fuse) const override { return !FuseTexts[static_cast<std::size_t>(fuse)].empty(); }
    bool AskYesNo(const std::string&) override { return true; }

    TDeviceParams Device;
    std::optional<FuseLayout> NoLayout;
    std::vector<std::uint8_t> Code;
    std::vector<std::uint8_t> Data;
    ProgrammingSession Session;
    FakeChipAccess Chip;
    ProgramSettings Settings;
    std::array<std::string, 3> FuseTexts;
    bool IsEnabled = true;
    bool WasDisabled = false;
    std::vector<std::string> Labels;
};

void FillPattern(std::vector<std::uint8_t>& image, int used, std::uint8_t seed) {
    for (int i = 0; i < used; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + seed) % 0xFE);
}

TEST(MemoryLevelProgrammer, ProgramVerifyReadBlankCheckAndEraseNeedNothingButTheChipAccess) {
    MemoryLevelHost host;
    host.Settings.WriteFuse = false;
    FillPattern(host.Code, 5000, 3);
    FillPattern(host.Data, 200, 9);
    const std::vector<std::uint8_t> code = host.Code;
    const std::vector<std::uint8_t> data = host.Data;

    const CommandOutcome programmed = ProgramCommand(host);
    EXPECT_TRUE(programmed.Succeeded) << programmed.Message;
    EXPECT_EQ(programmed.Message, ProgramEndMessage);
    EXPECT_EQ(host.Chip.Flash, code);
    EXPECT_EQ(host.Chip.Eeprom, data);
    EXPECT_TRUE(programmed.Chip.Erased && programmed.Chip.MemoryWritten && programmed.Chip.Verified);
    // Every step a stay of its own, each let go; the window was held off meanwhile and given back.
    EXPECT_EQ(host.Chip.OpenStays, 0);
    EXPECT_TRUE(host.WasDisabled);
    EXPECT_TRUE(host.IsEnabled);
    EXPECT_EQ(host.Chip.Log.front(), "begin");
    EXPECT_EQ(host.Chip.Log.back(), "end");
    // The memory is named by the host, in its words.
    EXPECT_NE(std::find(host.Labels.begin(), host.Labels.end(), "CodeMemory"), host.Labels.end());
    EXPECT_NE(std::find(host.Labels.begin(), host.Labels.end(), "DataMemory"), host.Labels.end());

    EXPECT_EQ(VerifyCommand(host).Message, "Verify OK");
    host.Chip.Flash[4000] ^= 0x01;
    const CommandOutcome differs = VerifyCommand(host);
    EXPECT_EQ(differs.Message, "Verify Error!");
    EXPECT_EQ(differs.Code, Outcome::VerifyMismatch);

    std::fill(host.Code.begin(), host.Code.end(), 0x00);
    const CommandOutcome read = ReadCommand(host);
    EXPECT_TRUE(read.Succeeded) << read.Message;
    EXPECT_EQ(host.Code, host.Chip.Flash);
    EXPECT_EQ(host.Data, data);

    EXPECT_EQ(BlankCheckCommand(host).Message, "Blank Check Error!");
    EXPECT_EQ(DeviceEraseCommand(host).Message, "Device Erased");
    EXPECT_EQ(BlankCheckCommand(host).Message, "Blank check OK!");
    EXPECT_EQ(host.Chip.OpenStays, 0);
}

TEST(MemoryLevelProgrammer, FusesAndLockBitsAreWrittenAndReadBackThroughIt) {
    MemoryLevelHost host;
    host.Settings.WriteFuse = true;
    host.Settings.Protect = true;
    host.Settings.ProtectLevel = 2;
    host.FuseTexts = {"E2", "", ""};
    const CommandOutcome programmed = ProgramCommand(host);
    EXPECT_TRUE(programmed.Succeeded) << programmed.Message;
    EXPECT_EQ(host.Chip.Fuses[0], 0xE2);
    EXPECT_EQ(host.Chip.LockBits, 0x00);
    EXPECT_TRUE(programmed.Chip.LockBitsWritten);

    const ChipFusesResult fuses = ReadChipFuses(host);
    ASSERT_TRUE(fuses.Read);
    EXPECT_EQ(fuses.Values[0], 0xE2);
    // A locked chip keeps its fuses: the read-back tells the write that did not take.
    const FuseWriteResult locked = WriteOneFuse(host, 0x62, 0);
    EXPECT_EQ(locked.Outcome, FuseWriteOutcome::Differs);
    EXPECT_EQ(locked.Code, Outcome::WrittenNotTaken);
    // Lock bits are cleared only by an erase: a lower level on a locked chip is not taken.
    const LockWriteResult lower = WriteLockLevel(host, 1);
    EXPECT_FALSE(lower.Taken);
    EXPECT_EQ(lower.Code, Outcome::WrittenNotTaken);
}

TEST(MemoryLevelProgrammer, AChipThatDoesNotAnswerAndAReadCutShortAreNeverBytes) {
    MemoryLevelHost host;
    host.Chip.Absent = true;
    const CommandOutcome none = ReadCommand(host);
    EXPECT_FALSE(none.Succeeded);
    EXPECT_EQ(none.Message, SignatureErrorMessage);
    EXPECT_EQ(none.Code, Outcome::NoEcho);
    EXPECT_FALSE(ReadChipFuses(host).Read);

    host.Chip.Absent = false;
    FillPattern(host.Chip.Flash, 32768, 5);
    host.Chip.FailingRead = Memory::Code;
    host.Chip.BytesBeforeFailure = 100;
    const CommandOutcome cut = ReadCommand(host);
    EXPECT_EQ(cut.Message, "Read Error");
    EXPECT_EQ(cut.Code, Outcome::LineFailed);
    // The image holds no byte that was not read: it is cleared, not left with what came before.
    for (std::size_t i = 100; i < host.Code.size(); ++i) ASSERT_EQ(host.Code[i], 0xFF) << i;
    EXPECT_EQ(host.Chip.OpenStays, 0);
}

TEST(MemoryLevelProgrammer, DetectionFindsTheDeviceOfTheSignatureRead) {
    MemoryLevelHost host;
    ScratchDirectory scratch;
    const auto deviceFile = scratch.File("Device.ini");
    {
        IniFile ini(deviceFile);
        ini.WriteString("ATmega328P", "Signature", "$1E,$95,$0F");
        ini.WriteString("ATtiny13", "Signature", "$1E,$90,$07");
    }
    const IniFile devices(deviceFile);
    const DeviceDetection found = DetectDevice(host, devices, {"ATtiny13", "ATmega328P"}, "");
    EXPECT_TRUE(found.SignatureRead);
    EXPECT_EQ(found.Code, Outcome::Done);
    EXPECT_EQ(found.Devices, (std::vector<std::string>{"ATmega328P"}));
}

}  // namespace
