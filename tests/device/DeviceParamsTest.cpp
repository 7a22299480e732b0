#include "device/DeviceParams.h"

#include "platform/IniFile.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace {

// The built-in record: an AT90S1200.
void ExpectBuiltIn(const TDeviceParams& p)
{
    EXPECT_EQ(p.CodeMemory, 1024);
    EXPECT_EQ(p.DataMemory, 64);
    EXPECT_EQ(p.CodePageSize, 0);
    EXPECT_EQ(p.DataPageSize, 0);
    EXPECT_EQ(p.DeviceIndex, -1);
    EXPECT_EQ(p.Signature, 0x01901E);
    EXPECT_EQ(p.ReadSignature, 0x30);
    EXPECT_EQ(p.ProgramEnable, 0x53AC);
    EXPECT_EQ(p.ChipErase, 0x80AC);
    EXPECT_EQ(p.ReadProgram, 0x20);
    EXPECT_EQ(p.WriteProgram, 0x40);
    EXPECT_EQ(p.ReadEEPROM, 0xA0);
    EXPECT_EQ(p.WriteEEPROM, 0xC0);
    EXPECT_EQ(p.WriteProgramPage, 0x4C);
    EXPECT_EQ(p.LoadEEPROMPage, 0xC1);
    EXPECT_EQ(p.WriteEEPROMPage, 0xC2);
    EXPECT_EQ(p.WriteLockBit, 0xF9AC);
    EXPECT_EQ(p.Polling, 0);
    EXPECT_EQ(p.ExtAdress, 0x4D);
    EXPECT_EQ(p.wtFlash, 4);
    EXPECT_EQ(p.wtEEPROM, 4);
    EXPECT_EQ(p.wtErase, 8);
    EXPECT_EQ(p.ReadLockBit, 0);
}

TEST(DeviceParams, ProgramStartsWithTheBuiltInRecord)
{
    // Runs before any test changes the global (tests of this file run in order).
    ExpectBuiltIn(DeviceParams);
    EXPECT_EQ(DeviceParams.StartPosCode, 0);
    EXPECT_EQ(DeviceParams.StartPosData, 0);
}

TEST(DeviceParams, ResetRestoresDefaultsButKeepsStartPositions)
{
    DeviceParams.CodeMemory = 32768;
    DeviceParams.Polling = 0xF0;
    DeviceParams.DeviceIndex = 3;
    DeviceParams.LoadEEPROMPage = 0;
    DeviceParams.StartPosCode = 0x100;
    DeviceParams.StartPosData = 0x10;
    ResetDeviceParams();
    ExpectBuiltIn(DeviceParams);
    EXPECT_EQ(DeviceParams.StartPosCode, 0x100);
    EXPECT_EQ(DeviceParams.StartPosData, 0x10);
    DeviceParams = TDeviceParams{};
}

class DeviceSection : public ::testing::Test {
protected:
    IniFile Write(const std::string& contents)
    {
        WriteText(Path, contents);
        return IniFile(Path);
    }
    ScratchDirectory Scratch;
    std::filesystem::path Path = Scratch.File("device.ini");
};

TEST_F(DeviceSection, EmptySectionIsAnAT90S1200)
{
    const IniFile ini = Write("[Empty]\n[Other]\nCodeMemory=8192\n");
    DeviceParams.StartPosCode = 77; // a load never inherits the start positions
    const TDeviceParams p = LoadDeviceSection(ini, "Empty");
    ExpectBuiltIn(p);
    EXPECT_EQ(p.StartPosCode, 0);
    EXPECT_EQ(p.StartPosData, 0);
    DeviceParams = TDeviceParams{};
}

TEST_F(DeviceSection, MissingFileOrSectionGivesDefaults)
{
    ExpectBuiltIn(LoadDeviceSection(IniFile(Path), "ATmega8"));
    ExpectBuiltIn(LoadDeviceSection(Write("[ATmega8]\nCodeMemory=8192\n"), "ATmega88"));
}

TEST_F(DeviceSection, EveryKeyGoesToItsOwnField)
{
    const IniFile ini = Write(
        "[Dev]\n"
        "CodeMemory=1001\nDataMemory=1002\nCodePageSize=1003\nDataPageSize=1004\nSignature=1005\n"
        "ProgramEnable=1006\nChipErase=1007\nReadProgram=1008\nWriteProgram=1009\nWriteProgramPage=1010\n"
        "ReadEEPROM=1011\nWriteEEPROM=1012\nWriteEEPROMPage=1013\nWriteLockBit=1014\nPolling=1015\n"
        "ExtAdress=1016\nReadSignature=1017\nwtFlash=1018\nwtEEPROM=1019\nwtErase=1020\n"
        "StartPosCode=1021\nStartPosData=1022\nReadLockBit=1023\nResyncBySck=1024\n"
        // Neither has a key: both keep their built-in values.
        "DeviceIndex=5\nLoadEEPROMPage=6\n");
    const TDeviceParams p = LoadDeviceSection(ini, "Dev");
    const std::int32_t got[] = {p.CodeMemory,   p.DataMemory,      p.CodePageSize, p.DataPageSize,
                                p.Signature,    p.ProgramEnable,   p.ChipErase,    p.ReadProgram,
                                p.WriteProgram, p.WriteProgramPage, p.ReadEEPROM,  p.WriteEEPROM,
                                p.WriteEEPROMPage, p.WriteLockBit, p.Polling,      p.ExtAdress,
                                p.ReadSignature, p.wtFlash,        p.wtEEPROM,     p.wtErase,
                                p.StartPosCode, p.StartPosData,    p.ReadLockBit,  p.ResyncBySck};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(got[i], 1001 + i) << "key number " << i + 1;
    EXPECT_EQ(p.DeviceIndex, -1);
    EXPECT_EQ(p.LoadEEPROMPage, 0xC1);
}

TEST_F(DeviceSection, ValuesAsTheFileGivesThem)
{
    const IniFile ini = Write(
        "[atmega8]\n"
        "codememory = 0x2000\n"            // names match without regard to case
        "DataMemory=\n"                    // empty keeps the default
        "Signature=$1E,$93,$07\n"
        "Polling = $F0,$00\n"
        "ProgramEnable=172 ,83\n"
        "ChipErase=0\n"                    // 0: the device lacks the instruction
        "wtFlash=8K\n"                     // does not parse: 0
        "Unknown=$12\n");
    const TDeviceParams p = LoadDeviceSection(ini, "ATmega8");
    EXPECT_EQ(p.CodeMemory, 8192);
    EXPECT_EQ(p.DataMemory, 64);
    EXPECT_EQ(p.Signature, 0x07931E);
    EXPECT_EQ(p.Polling, 0xF0);
    EXPECT_EQ(p.ProgramEnable, 0x5300);
    EXPECT_EQ(p.ChipErase, 0);
    EXPECT_EQ(p.wtFlash, 0);
    EXPECT_EQ(p.wtEEPROM, 4);
}

TEST(DeviceRefusal, SizesAndPages)
{
    struct Case {
        const char* What;
        std::int32_t CodeMemory, DataMemory, CodePageSize, DataPageSize;
        bool Refused;
    };
    // The largest image a HEX file of ours can hold.
    constexpr std::int32_t MiB1 = 1024 * 1024;
    constexpr std::int32_t MiB16 = 16 * 1024 * 1024;
    const Case cases[] = {
        {"built-in AT90S1200", 1024, 64, 0, 0, false},
        {"ATmega328P", 32768, 1024, 128, 4, false},
        {"ATmega2560", 262144, 4096, 256, 8, false},
        {"empty memories", 0, 0, 0, 0, false},
        {"largest accepted sizes", MiB1, MiB1, 256, 1, false},
        {"page as large as the memory", 64, 64, 64, 64, false},
        {"negative code size", -1, 64, 0, 0, true},
        {"negative EEPROM size", 1024, -64, 0, 0, true},
        {"code one byte too large to save", MiB1 + 1, 64, 0, 0, true},
        {"EEPROM one byte too large to save", 1024, MiB1 + 1, 0, 1, true},
        {"16 MiB flash", MiB16, 64, 256, 0, true},
        {"EEPROM far too large", 1024, INT_MAX, 0, 0, true},
        {"code page not a power of two", 8192, 512, 48, 0, true},
        {"EEPROM page not a power of two", 8192, 512, 64, 6, true},
        {"code page larger than the memory", 8192, 512, 16384, 0, true},
        {"code page does not divide the memory", 1000, 64, 16, 0, true},
        {"EEPROM page does not divide the memory", 1024, 100, 0, 8, true},
        {"negative page", 8192, 512, -64, 0, true},
        {"most negative page", 8192, 512, 0, INT_MIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TDeviceParams p;
        p.CodeMemory = c.CodeMemory;
        p.DataMemory = c.DataMemory;
        p.CodePageSize = c.CodePageSize;
        p.DataPageSize = c.DataPageSize;
        const auto refusal = DeviceRefusal(p);
        EXPECT_EQ(refusal.has_value(), c.Refused);
        if (refusal) {
            EXPECT_EQ(*refusal, DeviceRefusalMessage);
        }
    }
}

} // namespace
