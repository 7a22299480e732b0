// Raw binary images, and the choice of format for a file to read and to write.
#include "hexfile/BinaryFile.h"
#include "hexfile/ImageFormat.h"

#include "HexTestFiles.h"
#include "ToolPrograms.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(PELORIX_SOURCE_DIR) + "/tests/hexfile/fixtures/" + name;
}

// avr-objcopy's raw output of a program loads into the same bytes as its Intel HEX output.
TEST(BinaryRead, ObjcopyBinaryLoadsAsItsHexDoes)
{
    std::vector<std::uint8_t> fromHex(32768, 0xFF);
    ASSERT_TRUE(ReadHexFile(Fixture("blink.hex"), fromHex.data(), 32768).Ok());
    std::vector<std::uint8_t> fromBinary(32768, 0xFF);
    EXPECT_TRUE(ReadBinaryFile(Fixture("blink.bin"), fromBinary.data(), 32768).Ok());
    EXPECT_EQ(fromBinary, fromHex);
}

// A binary placed at an offset (a boot loader, say) lands where srec_cat puts it.
TEST(BinaryRead, OffsetPlacesTheFileAsSrecCatDoes)
{
    const std::string srecCat = FindProgram("srec_cat");
    if (srecCat.empty())
        GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    ScratchDirectory dir;
    const std::string hex = dir.File("moved.hex");
    const std::string command =
        "'" + srecCat + "' '" + Fixture("blink.bin") + "' -Binary -offset 0x7000 -o '" + hex + "' -Intel";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::uint8_t> expected(32768, 0xFF);
    ASSERT_TRUE(ReadHexFile(hex, expected.data(), 32768).Ok());
    std::vector<std::uint8_t> loaded(32768, 0xFF);
    EXPECT_TRUE(ReadBinaryFile(Fixture("blink.bin"), loaded.data(), 32768, 0x7000).Ok());
    EXPECT_EQ(loaded, expected);
}

TEST(BinaryRead, FileReachingPastTheImageIsReportedAndWhatFitsIsKept)
{
    ScratchDirectory dir;
    WriteText(dir.File("four.bin"), "\x01\x02\x03\x04");
    std::vector<std::uint8_t> image(6, 0xFF);
    const HexReadResult result = ReadBinaryFile(dir.File("four.bin"), image.data(), 6, 4);
    EXPECT_TRUE(result.Opened);
    EXPECT_TRUE(result.BeyondImage);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(image, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}));
}

TEST(BinaryWrite, WholeImageByteForByteThroughSrecCat)
{
    const std::vector<std::uint8_t> image = PatternImage(70000);
    ScratchDirectory dir;
    const std::string ours = dir.File("ours.bin");
    ASSERT_TRUE(WriteBinaryFile(ours, image.data(), 70000));
    EXPECT_EQ(ReadBytes(ours), image);

    const std::string srecCat = FindProgram("srec_cat");
    if (srecCat.empty())
        GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    const std::string hex = dir.File("back.hex");
    const std::string command = "'" + srecCat + "' '" + ours + "' -Binary -o '" + hex + "' -Intel";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::uint8_t> back(70000, 0xFF);
    ASSERT_TRUE(ReadHexFile(hex, back.data(), 70000).Ok());
    EXPECT_EQ(back, image);
}

struct ReadFormatCase {
    const char* Name;
    const char* FileName;
    std::string Contents;
    ImageFormat Format;
};

void PrintTo(const ReadFormatCase& c, std::ostream* os) { *os << c.Name; }

const ReadFormatCase ReadFormatCases[] = {
    {"ElfByMagic", "program.hex", std::string("\x7f" "ELF\x01\x01\x01", 7), ImageFormat::Elf},
    {"ElfNamedBin", "program.bin", std::string("\x7f" "ELF\x01\x01\x01", 7), ImageFormat::Elf},
    {"SRecordsNamedHex", "program.hex", "S00600004844521B\r\nS9030000FC\r\n", ImageFormat::SRecord},
    {"SRecordsAfterBlankLines", "program.txt", "\r\n\n  S1050000FFFFFC\n", ImageFormat::SRecord},
    {"IntelHexNamedSrec", "program.srec", ":00000001FF\r\n", ImageFormat::IntelHex},
    {"BinaryByName", "program.BIN", std::string("\x0c\x94\x34\x00", 4), ImageFormat::Binary},
    // A raw image may begin with any byte: its name says it is raw.
    {"BinaryStartingLikeARecord", "program.bin", "S1\x0c\x94", ImageFormat::Binary},
    {"UnknownIsIntelHex", "program.dat", std::string("\x0c\x94\x34\x00", 4), ImageFormat::IntelHex},
    {"EmptyIsIntelHex", "program.s19", "", ImageFormat::IntelHex},
};

class FormatOfFile : public testing::TestWithParam<ReadFormatCase> {};

TEST_P(FormatOfFile, ChosenByContentsThenByName)
{
    const ReadFormatCase& c = GetParam();
    ScratchDirectory dir;
    WriteText(dir.File(c.FileName), c.Contents);
    EXPECT_EQ(ImageFormatOfFile(dir.File(c.FileName)), c.Format);
}

INSTANTIATE_TEST_SUITE_P(Files, FormatOfFile, testing::ValuesIn(ReadFormatCases),
                         [](const testing::TestParamInfo<ReadFormatCase>& info) { return info.param.Name; });

// Saving picks the format by the name alone, and each file comes back as the same image.
TEST(ImageFormatWrite, EachNameGetsItsFormatAndLoadsBack)
{
    const struct {
        const char* Name;
        ImageFormat Format;
        const char* Start;
    } cases[] = {
        {"out.hex", ImageFormat::IntelHex, ":"}, {"out.eep", ImageFormat::IntelHex, ":"},
        {"out.srec", ImageFormat::SRecord, "S0"}, {"out.S19", ImageFormat::SRecord, "S0"},
        {"out.s28", ImageFormat::SRecord, "S0"},  {"out.s37", ImageFormat::SRecord, "S0"},
        {"out.bin", ImageFormat::Binary, "\x1e"},
    };
    std::vector<std::uint8_t> image = PatternImage(4096);
    image[0] = 0x1E;
    ScratchDirectory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir.File(c.Name);
        EXPECT_EQ(ImageFormatForName(file), c.Format);
        ASSERT_TRUE(WriteMemoryImageFile(file, image.data(), 4096));
        EXPECT_EQ(ReadText(file).rfind(c.Start, 0), 0u);
        std::vector<std::uint8_t> back(4096, 0xFF);
        EXPECT_TRUE(ReadMemoryImageFile(file, ImageFormatOfFile(file), back.data(), 4096).Ok());
        EXPECT_EQ(back, image);
    }
}

TEST(ImageFormatWrite, ElfNameIsRefusedAndNoFileMade)
{
    const std::vector<std::uint8_t> image(256, 0x00);
    ScratchDirectory dir;
    EXPECT_FALSE(WriteMemoryImageFile(dir.File("out.elf"), image.data(), 256));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.elf")));
}

} // namespace
