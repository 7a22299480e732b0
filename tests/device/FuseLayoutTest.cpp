// FuseBits.ini: what the loader takes and refuses, how a Device.ini device finds its section,
// and the shipped file against facts taken by hand from the data sheets.
#include "device/FuseLayout.h"
#include "device/BuiltInFuseBits.h"
#include "device/DeviceParams.h"
#include "device/SelectedFuseLayout.h"

#include "platform/IniFile.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ShippedDevices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

const std::string SourceDir = PELORIX_SOURCE_DIR;

class FuseBitsFile : public ::testing::Test {
protected:
    IniFile Write(const std::string& text)
    {
        WriteText(Scratch.File("FuseBits.ini"), text);
        return IniFile(Scratch.File("FuseBits.ini"));
    }
    ScratchDirectory Scratch;
};

TEST_F(FuseBitsFile, ReadsNamesDescriptionsAndFactoryValues)
{
    const IniFile file = Write("[1E9007 ATtiny13]\n"
                               "Fuses=2\n"
                               "LowDefault=6a\n"
                               "Low7=SPIEN,Enable Serial programming, and Data Downloading\n"
                               "Low4=CKDIV8,\n"
                               "High0=RSTDISBL\n");
    const FuseLayoutLookup lookup = LoadFuseLayoutSection(file, "1E9007 ATtiny13");
    ASSERT_TRUE(lookup.Layout) << lookup.Problem;
    EXPECT_TRUE(lookup.Problem.empty());
    const FuseLayout& layout = *lookup.Layout;
    EXPECT_EQ(layout.Chip, "ATtiny13");
    ASSERT_EQ(layout.Fuses.size(), 2u);
    EXPECT_EQ(layout.Fuses[0].FactoryValue, 0x6A);
    EXPECT_FALSE(layout.Fuses[1].FactoryValue);  // not given: unknown, not 0xFF
    ASSERT_TRUE(layout.Fuses[0].Bits[7]);
    EXPECT_EQ(layout.Fuses[0].Bits[7]->Name, "SPIEN");
    EXPECT_EQ(layout.Fuses[0].Bits[7]->Description, "Enable Serial programming, and Data Downloading");
    EXPECT_EQ(layout.Fuses[0].Bits[4]->Description, "");
    EXPECT_EQ(layout.Fuses[1].Bits[0]->Name, "RSTDISBL");
    EXPECT_FALSE(layout.Fuses[0].Bits[5]);

    EXPECT_EQ(layout.Fuse(1), &layout.Fuses[1]);
    EXPECT_EQ(layout.Fuse(2), nullptr);
    EXPECT_EQ(layout.Fuse(-1), nullptr);
    const auto where = layout.Find("ckdiv8");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->Fuse, 0);
    EXPECT_EQ(where->Bit, 4);
    EXPECT_FALSE(layout.Find("CKDIV"));
}

struct BadEntry {
    const char* What;
    const char* Section;  // the body of "[1E950F X]"
    const char* Problem;  // what the lookup names
};

void PrintTo(const BadEntry& c, std::ostream* os) { *os << c.What; }

const BadEntry BadEntries[] = {
    {"no fuse count", "LowDefault=62\n", "[1E950F X] Fuses="},
    {"four fuses", "Fuses=4\n", "[1E950F X] Fuses=4"},
    {"fuse count not a number", "Fuses=three\n", "[1E950F X] Fuses=three"},
    // A key given twice reads with its first value each time.
    {"fuse count twice", "Fuses=3\nFuses=2\n", "[1E950F X] Fuses=3"},
    {"a bit of a fuse beyond the count", "Fuses=1\nHigh5=SPIEN,x\n", "[1E950F X] High5=SPIEN,x"},
    {"a factory value beyond the count", "Fuses=2\nExtendedDefault=FF\n", "[1E950F X] ExtendedDefault=FF"},
    {"bit 8", "Fuses=3\nLow8=X\n", "[1E950F X] Low8=X"},
    {"a misspelt key", "Fuses=3\nHihg5=SPIEN\n", "[1E950F X] Hihg5=SPIEN"},
    {"factory value of three digits", "Fuses=3\nLowDefault=162\n", "[1E950F X] LowDefault=162"},
    {"factory value not hex", "Fuses=3\nLowDefault=6G\n", "[1E950F X] LowDefault=6G"},
    {"factory value empty", "Fuses=3\nLowDefault=\n", "[1E950F X] LowDefault="},
    {"factory value twice", "Fuses=3\nLowDefault=62\nLowDefault=62\n", "[1E950F X] LowDefault=62"},
    {"a bit without a name", "Fuses=3\nHigh5=,Enable Serial programming\n", "[1E950F X] High5=,Enable Serial programming"},
    {"a name with a blank", "Fuses=3\nHigh5=SPI EN\n", "[1E950F X] High5=SPI EN"},
    {"a bit named twice", "Fuses=3\nHigh5=SPIEN\nHigh5=DWEN\n", "[1E950F X] High5=SPIEN"},
    {"one name for two bits", "Fuses=3\nHigh5=SPIEN\nLow7=spien\n", "[1E950F X] Low7=spien"},
};

class FuseBitsRefusal : public FuseBitsFile, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(FuseBitsRefusal, NamesTheEntryAndGivesNoLayout)
{
    const BadEntry& c = GetParam();
    const IniFile file = Write(std::string("[1E950F X]\n") + c.Section);
    const FuseLayoutLookup lookup = FindFuseLayout(file, "X", 0x0F951E);
    EXPECT_FALSE(lookup.Layout);
    EXPECT_EQ(lookup.Problem, c.Problem);
}

INSTANTIATE_TEST_SUITE_P(Device, FuseBitsRefusal, ::testing::ValuesIn(BadEntries));

struct MatchCase {
    const char* Device;
    std::int32_t Signature;
    const char* Chip;  // nullptr: no layout
};

TEST_F(FuseBitsFile, ADeviceTakesTheSectionOfItsSignatureAndTheNearestName)
{
    const IniFile file = Write("[not a signature]\nFuses=1\n"
                               "[1E940A ATmega164A]\nFuses=1\n"
                               "[1E940A ATmega164PA]\nFuses=1\n"
                               "[1E9007 ATtiny13]\nFuses=1\n"
                               "[1E9007 ATtiny13A]\nFuses=1\n"
                               "[1E950F]\nFuses=1\n");
    const MatchCase cases[] = {
        {"ATtiny13", 0x07901E, "ATtiny13"},
        {"attiny13a", 0x07901E, "ATtiny13A"},
        {"ATmega164P", 0x0A941E, "ATmega164PA"},  // the longest start in common
        {"My board", 0x0A941E, "ATmega164A"},     // nothing in common: the first of the file
        {"ATmega328P", 0x0F951E, ""},             // a section without a chip name
        {"ATtiny13", 0x01901E, nullptr},          // the name alone finds nothing
        {"ATtiny13", 0x0107901E, nullptr},        // a fourth signature byte matches nothing
    };
    for (const MatchCase& c : cases) {
        const FuseLayoutLookup lookup = FindFuseLayout(file, c.Device, c.Signature);
        EXPECT_TRUE(lookup.Problem.empty()) << c.Device;
        if (!c.Chip) {
            EXPECT_FALSE(lookup.Layout) << c.Device;
            continue;
        }
        ASSERT_TRUE(lookup.Layout) << c.Device;
        EXPECT_EQ(lookup.Layout->Chip, c.Chip) << c.Device;
    }
}

TEST_F(FuseBitsFile, SelectingADeviceTakesTheFileOrElseTheBuiltInFuseBits)
{
    Write("[1E950F ATmega328P]\nFuses=3\nHigh5=SPIEN\n[1E9007 ATtiny13]\nFuses=9\n");
    const auto path = Scratch.File("FuseBits.ini");

    // The file's entry where it has a good one.
    EXPECT_FALSE(SelectFuseLayout(path, "ATmega328P", 0x0F951E));
    ASSERT_TRUE(SelectedFuseLayout);
    EXPECT_EQ(SelectedFuseLayout->Chip, "ATmega328P");
    EXPECT_FALSE(SelectedFuseLayout->Find("RSTDISBL")) << "the file's own entry, not the built-in one";

    // A damaged entry is told once, and the built-in layout guards the chip instead.
    const FuseLayoutNotice bad = SelectFuseLayout(path, "ATtiny13", 0x07901E);
    EXPECT_EQ(bad.Message, FuseLayoutRefusalMessage);
    EXPECT_EQ(bad.Detail, "[1E9007 ATtiny13] Fuses=9");
    ASSERT_TRUE(SelectedFuseLayout);
    EXPECT_TRUE(SelectedFuseLayout->Find("RSTDISBL"));
    EXPECT_FALSE(SelectFuseLayout(path, "ATtiny13", 0x07901E)) << "told once a run";

    // A chip the file lacks, and a file that is not there, take the built-in layout silently.
    for (const std::filesystem::path& file : {path, Scratch.File("missing.ini")}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(SelectFuseLayout(file, "ATtiny85", 0x0B931E));
        ASSERT_TRUE(SelectedFuseLayout);
        EXPECT_EQ(SelectedFuseLayout->Chip, "ATtiny85");
        EXPECT_TRUE(SelectedFuseLayout->Find("RSTDISBL"));
    }

    // Nothing known anywhere: no layout, not the previous chip's.
    EXPECT_FALSE(SelectFuseLayout(path, "My board", 0x123456));
    EXPECT_FALSE(SelectedFuseLayout);
    SelectedFuseLayout.reset();
}

// The file beside the program cannot be read: a folder, a pipe, a file too large. Each is told
// once, and the fuse guard keeps the chip's layout from the built-in copy.
TEST_F(FuseBitsFile, AFileThatCannotBeReadIsToldOnceAndTheBuiltInCopyGuards)
{
    const auto folder = Scratch.File("folder.ini");
    std::filesystem::create_directory(folder);
    const auto pipe = Scratch.File("pipe.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto large = Scratch.File("large.ini");
    Write("[x]\n");
    std::filesystem::resize_file(Scratch.File("FuseBits.ini"), 17u * 1024u * 1024u);
    std::filesystem::rename(Scratch.File("FuseBits.ini"), large);

    for (const std::filesystem::path& file : {folder, pipe, large}) {
        SCOPED_TRACE(file.string());
        const FuseLayoutNotice notice = SelectFuseLayout(file, "ATmega328P", 0x0F951E);
        EXPECT_EQ(notice.Message, FuseBitsUnreadableMessage);
        EXPECT_NE(notice.Detail.find(file.string()), std::string::npos) << notice.Detail;
        ASSERT_TRUE(SelectedFuseLayout);
        EXPECT_TRUE(SelectedFuseLayout->Find("RSTDISBL"));
        EXPECT_FALSE(SelectFuseLayout(file, "ATmega328P", 0x0F951E)) << "told once a run";
        ASSERT_TRUE(SelectedFuseLayout);
    }
    SelectedFuseLayout.reset();
}

// The built-in copy is the shipped file, whole: every entry of it loads.
TEST(BuiltInFuseBits, IsTheShippedFileAndEveryEntryLoads)
{
    std::ifstream shipped(std::string(PELORIX_SOURCE_DIR) + "/resources/FuseBits.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, BuiltInFuseBitsText());
    const IniFile builtIn = IniFile::FromText(BuiltInFuseBitsText());
    const std::vector<std::string> sections = builtIn.ReadSections();
    EXPECT_GT(sections.size(), 100u);
    for (const std::string& section : sections) {
        const FuseLayoutLookup lookup = LoadFuseLayoutSection(builtIn, section);
        EXPECT_TRUE(lookup.Layout && lookup.Problem.empty()) << section << ": " << lookup.Problem;
    }
}

// ---- the shipped file ------------------------------------------------------------------------

class ShippedFuseBits : public ::testing::Test {
protected:
    const IniFile File{SourceDir + "/resources/FuseBits.ini"};
    const IniFile DeviceIni{SourceDir + "/resources/Device.ini"};

    std::int32_t SignatureOf(const std::string& device) const
    {
        return ParseValueList(DeviceIni.ReadString(device, "Signature", ""), 0);
    }

    FuseLayout Layout(const std::string& device) const
    {
        const FuseLayoutLookup lookup = FindFuseLayout(File, device, SignatureOf(device));
        EXPECT_TRUE(lookup.Problem.empty()) << lookup.Problem;
        return lookup.Layout.value_or(FuseLayout{});
    }
};

// Bit names by fuse byte, bit 7 first, and the factory values, as the data sheets give them
// (an empty name: a bit the data sheet leaves unnamed).
struct DataSheetFacts {
    const char* Device;
    std::vector<std::vector<const char*>> Bits;
    std::vector<std::uint8_t> Factory;
};

const DataSheetFacts DataSheets[] = {
    {"ATmega328P",
     {{"CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"},
      {"RSTDISBL", "DWEN", "SPIEN", "WDTON", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"},
      {"", "", "", "", "", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"}},
     {0x62, 0xD9, 0xFF}},
    {"ATtiny13",
     {{"SPIEN", "EESAVE", "WDTON", "CKDIV8", "SUT1", "SUT0", "CKSEL1", "CKSEL0"},
      // The data sheet's "Self Programming Enable"; avr-libc names it SPMEN on the ATtiny13.
      {"", "", "", "SPMEN", "DWEN", "BODLEVEL1", "BODLEVEL0", "RSTDISBL"}},
     {0x6A, 0xFF}},
    {"ATmega2560",
     {{"CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"},
      {"OCDEN", "JTAGEN", "SPIEN", "WDTON", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"},
      {"", "", "", "", "", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"}},
     {0x62, 0x99, 0xFF}},
    // An ATtiny with an extended fuse: SELFPRGEN alone in it.
    {"ATtiny2313",
     {{"CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"},
      {"DWEN", "EESAVE", "SPIEN", "WDTON", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0", "RSTDISBL"},
      {"", "", "", "", "", "", "", "SELFPRGEN"}},
     {0x64, 0xDF, 0xFF}},
};

TEST_F(ShippedFuseBits, MatchesTheDataSheets)
{
    for (const DataSheetFacts& facts : DataSheets) {
        SCOPED_TRACE(facts.Device);
        const FuseLayout layout = Layout(facts.Device);
        EXPECT_EQ(layout.Chip, facts.Device);
        ASSERT_EQ(layout.Fuses.size(), facts.Bits.size());
        for (std::size_t fuse = 0; fuse < facts.Bits.size(); ++fuse) {
            EXPECT_EQ(layout.Fuses[fuse].FactoryValue, facts.Factory[fuse]) << "fuse " << fuse;
            for (int bit = 7; bit >= 0; --bit) {
                const std::string expected = facts.Bits[fuse][static_cast<std::size_t>(7 - bit)];
                const auto& named = layout.Fuses[fuse].Bits[static_cast<std::size_t>(bit)];
                EXPECT_EQ(named ? named->Name : std::string(), expected) << "fuse " << fuse << " bit " << bit;
            }
        }
    }
}

// Every device that ships finds its fuses, so the guard fits every one of them; a device added
// to Device.ini without a new run of tools/make-fuse-bits fails here.
TEST_F(ShippedFuseBits, CoverEveryShippedDevice)
{
    for (const std::string& device : ShippedDeviceNames()) {
        const FuseLayoutLookup lookup = FindFuseLayout(File, device, SignatureOf(device));
        EXPECT_TRUE(lookup.Layout) << device << " " << lookup.Problem;
    }
    EXPECT_EQ(DeviceIni.ReadSections().size(), ShippedDeviceNames().size());
}

// Every section loads: the generator writes nothing the loader refuses.
TEST_F(ShippedFuseBits, EverySectionLoads)
{
    const std::vector<std::string> sections = File.ReadSections();
    EXPECT_GT(sections.size(), 150u);
    std::map<std::string, int> chips;
    for (const std::string& section : sections) {
        const FuseLayoutLookup lookup = LoadFuseLayoutSection(File, section);
        ASSERT_TRUE(lookup.Layout) << lookup.Problem;
        EXPECT_EQ(++chips[lookup.Layout->Chip], 1) << "given twice: " << lookup.Layout->Chip;
    }
}

}  // namespace
