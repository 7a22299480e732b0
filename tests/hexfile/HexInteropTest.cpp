// Files from the tools users have: avr-objcopy and srec_cat output loads byte for byte, and
// srec_cat reads our files into the same bytes. The fixtures and the commands that made them
// are in fixtures/ (make-fixtures.sh).
#include "hexfile/HexFile.h"

#include "HexTestFiles.h"
#include "ToolPrograms.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(PELORIX_SOURCE_DIR) + "/tests/hexfile/fixtures/" + name;
}

struct ToolFileCase {
    const char* Name;
    const char* HexFile;
    const char* BinaryFile;   // the same image as the tool writes it raw, from address 0
    int Length;               // the chip memory the file is loaded into
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const ToolFileCase& c, std::ostream* os) { *os << c.Name; }

const ToolFileCase ToolFileCases[] = {
    {"AvrObjcopyFlash", "blink.hex", "blink.bin", 32768},           // ATmega328P flash
    {"AvrObjcopyEeprom", "blink.eep", "blink-eeprom.bin", 1024},    // ATmega328P EEPROM
    {"SrecCatLinear", "big-linear.hex", "big.bin", 131072},         // type 04 records
    {"SrecCatSegment", "big-segment.hex", "big.bin", 131072},       // type 02 records
    {"SrecCatExactFit", "big-linear.hex", "big.bin", 0x11000},
};

class ToolFiles : public testing::TestWithParam<ToolFileCase> {};

TEST_P(ToolFiles, LoadByteForByte)
{
    const ToolFileCase& c = GetParam();
    std::vector<std::uint8_t> expected = ReadBytes(Fixture(c.BinaryFile));
    ASSERT_FALSE(expected.empty()) << "missing fixture " << c.BinaryFile;
    ASSERT_LE(expected.size(), static_cast<std::size_t>(c.Length));
    expected.resize(static_cast<std::size_t>(c.Length), 0xFF);

    std::vector<std::uint8_t> image(static_cast<std::size_t>(c.Length), 0xFF);
    HexReadResult result = ReadHexFile(Fixture(c.HexFile), image.data(), c.Length);

    EXPECT_TRUE(result.Ok()) << "opened " << result.Opened << " checksum " << result.ChecksumError << " beyond "
                             << result.BeyondImage;
    EXPECT_EQ(image, expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ToolFiles, testing::ValuesIn(ToolFileCases),
                         [](const testing::TestParamInfo<ToolFileCase>& info) { return info.param.Name; });

TEST(ToolFiles, FirmwareTooBigForTheChipIsReported)
{
    std::vector<std::uint8_t> expected = ReadBytes(Fixture("big.bin"));
    expected.resize(0x10000);
    std::vector<std::uint8_t> image(0x10000, 0xFF);
    HexReadResult result = ReadHexFile(Fixture("big-segment.hex"), image.data(), 0x10000);
    EXPECT_TRUE(result.Opened);
    EXPECT_FALSE(result.ChecksumError);
    EXPECT_TRUE(result.BeyondImage);
    EXPECT_EQ(image, expected);   // what fits is kept
}

// srec_cat is installed wherever these tests run (see tools/packages.txt), so its absence is a
// failure, not a reason to skip.
TEST(SrecCat, ReadsOurFilesIntoTheSameBytes)
{
    std::string srecCat = FindProgram("srec_cat");
    ASSERT_FALSE(srecCat.empty()) << "srec_cat (Debian package srecord) is not on the PATH";

    for (int length : {1024, 70000, 0x40000}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> image = PatternImage(static_cast<std::size_t>(length));
        ScratchDirectory dir;
        std::string hex = dir.File("ours.hex");
        std::string bin = dir.File("back.bin");
        ASSERT_TRUE(WriteHexFile(hex, image.data(), length));

        // Erased blocks are not in the file; srec_cat fills them with 0xFF like the image.
        std::string command = "'" + srecCat + "' '" + hex + "' -Intel -fill 0xFF 0 " + std::to_string(length) +
                              " -o '" + bin + "' -Binary";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ReadBytes(bin), image);
    }
}

} // namespace
