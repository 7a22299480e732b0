// The UPDI device file: the shipped one whole and with the reference facts' errors corrected, and
// malformed sections refused in words, never a crash.
#include <gtest/gtest.h>

#include "device/UpdiDeviceFile.h"
#include "platform/IniFile.h"

namespace {

const UpdiDeviceFileLoad& Shipped()
{
    static const UpdiDeviceFileLoad load =
        LoadUpdiDeviceFile(std::string(PELORIX_SOURCE_DIR) + "/resources/DeviceUpdi.ini");
    return load;
}

const DeviceRecord& Part(const std::string& name)
{
    for (const DeviceRecord& record : Shipped().Records)
        if (record.Name == name) return record;
    throw std::runtime_error(name);
}

TEST(UpdiDeviceFile, EveryShippedPartLoads)
{
    EXPECT_TRUE(Shipped().Problems.empty()) << Shipped().Problems.front();
    EXPECT_EQ(Shipped().Records.size(), 90u);
    for (const DeviceRecord& record : Shipped().Records) {
        EXPECT_EQ(record.Interface, ProgrammingInterface::Updi);
        EXPECT_FALSE(UpdiRecordProblem(record)) << record.Name;
    }
}

TEST(UpdiDeviceFile, TheReferenceFactsErrorsAreCorrected)
{
    // megaAVR 0-series parts filed as tinyAVR: family, a dedicated pin, no TCD0 fuse, no pin guard.
    const DeviceRecord& mega808 = Part("ATmega808");
    EXPECT_EQ(mega808.Updi->Family, "megaAVR");
    EXPECT_EQ(mega808.Updi->HighVoltageVariant, 1);
    EXPECT_FALSE(mega808.FindFuse("TCD0CFG"));
    EXPECT_TRUE(mega808.Guard.empty());
    // TCD0CFG only on tinyAVR 1-series parts.
    EXPECT_TRUE(Part("ATtiny1614").FindFuse("tcd0cfg"));
    EXPECT_FALSE(Part("ATtiny1604").FindFuse("TCD0CFG"));
    EXPECT_FALSE(Part("ATtiny1627").FindFuse("TCD0CFG"));
    EXPECT_FALSE(Part("AVR128DA28").FindFuse("TCD0CFG"));
    // DA parts' family reported right-aligned is compared trimmed.
    EXPECT_EQ(Part("AVR128DA28").Updi->Family, "AVR");
    // The signature row is the whole row.
    EXPECT_EQ(Part("ATtiny1614").Find(Memory::SignatureRow)->Size, 64u);
    EXPECT_EQ(Part("AVR64DD32").Find(Memory::SignatureRow)->Size, 128u);
}

TEST(UpdiDeviceFile, AFusesAliasesAndFactsAreThere)
{
    const DeviceRecord& tiny = Part("ATtiny1614");
    EXPECT_EQ(tiny.FindFuse("codesize"), tiny.FindFuse("APPEND"));
    EXPECT_EQ(*tiny.Fuses[*tiny.FindFuse("BOOTSIZE")].Address, 0x1288u);
    EXPECT_EQ(tiny.Updi->NvmVersion, 0);
    EXPECT_EQ(tiny.Find(Memory::Code)->Base, 0x8000u);
    const DeviceRecord& da = Part("AVR128DA28");
    EXPECT_EQ(da.Updi->AddressBits, 24);
    EXPECT_EQ(da.Find(Memory::Code)->Base, 0x800000u);
    EXPECT_EQ(da.Find(Memory::Data)->PageSize, 0u);
    EXPECT_EQ(da.Updi->LockAddress, 0x1040u);
    EXPECT_EQ(da.Updi->LockSize, 4);
    EXPECT_EQ(Part("ATmega4809").Find(Memory::Code)->Base, 0x4000u);
    EXPECT_EQ(Part("AVR64EA48").Updi->NvmVersion, 3);
}

const char* GoodSection =
    "[Part]\nSignature=$1E,$94,$22\nFamily=tinyAVR\nNvmVersion=0\nAddressBits=16\nNvmBase=$1000\n"
    "HighVoltage=0\nFlash=$8000,16384,64\nEEPROM=$1400,256,32\nUserRow=$1300,32,32\nSignatureRow=$1100,64\n"
    "Lock=$128A,1\nFuse0=WDTCFG,$1280,$00\nFuse5=SYSCFG0,$1285,$F6\nGuard=SYSCFG0,$0C,$04,RSTPINCFG\n";

std::string Replaced(const std::string& key, const std::string& line)
{
    std::string text = GoodSection;
    const auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return text + line + "\n";
    const auto end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, line);
    return text;
}

TEST(UpdiDeviceFile, AMalformedSectionIsRefusedInWordsAndTheOthersLoad)
{
    ASSERT_EQ(LoadUpdiDevices(IniFile::FromText(GoodSection)).Records.size(), 1u);
    const struct {
        std::string Key, Line, Words;
    } cases[] = {
        {"Flash", "Flash=$8000,16384,60", "page size"},
        {"Flash", "Flash=$8000,16384", "not three numbers"},
        {"Flash", "Flash=$FFF0,16384,64", "outside the address space"},
        {"EEPROM", "EEPROM=$8000,256,32", "overlap"},
        {"Signature", "Signature=$1E,$94", "not three bytes"},
        {"Signature", "Signature=$1F,$94,$22", "$1E"},
        {"Family", "Family=pdiAVR", "family"},
        {"AddressBits", "AddressBits=20", "address bits"},
        {"Lock", "Lock=$128A,3", "lock"},
        {"Fuse5", "Fuse5=SYSCFG0,$1285", "factory byte"},
        {"Fuse0", "Fuse0=SYSCFG0,$1280,$00", "share a name"},
        {"Fuse0", "Fuse0=WDT CFG,$1280,$00", "letters"},
        {"Guard", "Guard=SYSCFG9,$0C,$04,RSTPINCFG", "Guard"},
        {"Guard", "Guard=SYSCFG0,$0C,$14,RSTPINCFG", "outside its mask"},
        {"Colour", "Colour=blue", "not a key"},
        {"Lock", "lock=$128A,1\nLOCK=$128A,1", "twice"},
        {"SignatureRow", "SignatureRow=", "two numbers"},
    };
    for (const auto& c : cases) {
        const std::string text = Replaced(c.Key, c.Line) + "\n" + std::string(GoodSection).replace(1, 4, "Next");
        const UpdiDeviceFileLoad load = LoadUpdiDevices(IniFile::FromText(text));
        ASSERT_EQ(load.Problems.size(), 1u) << c.Line;
        EXPECT_EQ(load.Problems[0].rfind("[Part] ", 0), 0u) << load.Problems[0];
        EXPECT_NE(load.Problems[0].find(c.Words), std::string::npos) << load.Problems[0];
        ASSERT_EQ(load.Records.size(), 1u) << c.Line;
        EXPECT_EQ(load.Records[0].Name, "Next");
    }
    EXPECT_NE(LoadUpdiDevices(IniFile::FromText("[Part]\nFamily=tinyAVR\n")).Problems.at(0).find("Signature is missing"),
              std::string::npos);
}

TEST(UpdiDeviceFile, AnyBytesGiveRecordsOrProblemsNeverACrash)
{
    std::string text = GoodSection;
    unsigned state = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string mangled = text;
        for (int k = 0; k < 8; ++k) {
            state = state * 1103515245u + 12345u;
            mangled[(state >> 8) % mangled.size()] = static_cast<char>(state >> 20);
        }
        const UpdiDeviceFileLoad load = LoadUpdiDevices(IniFile::FromText(mangled));
        for (const DeviceRecord& record : load.Records) EXPECT_FALSE(UpdiRecordProblem(record));
    }
    EXPECT_EQ(LoadUpdiDeviceFile("/nonexistent/DeviceUpdi.ini").Problems.size(), 1u);
}

}  // namespace
