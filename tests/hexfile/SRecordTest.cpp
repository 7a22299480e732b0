// S-records: files srec_cat writes load byte for byte, srec_cat reads ours into the same bytes,
// and damaged files are reported.
#include "hexfile/SRecordFile.h"

#include "HexTestFiles.h"
#include "ToolPrograms.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct WidthCase {
    const char* Extension;
    int Length;
    const char* SrecCatAddressLength;   // what srec_cat is told to write for the same width
    char DataType;                      // the data records our writer uses
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.Extension << " " << c.Length; }

const WidthCase WidthCases[] = {
    {".srec", 1024, "2", '1'},      // the smallest width that reaches the image
    {".srec", 70000, "3", '2'},
    {".s19", 0x10000, "2", '1'},
    {".s28", 0x40000, "3", '2'},
    {".s37", 0x40000, "4", '3'},
};

class SRecordRoundTrip : public testing::TestWithParam<WidthCase> {};

TEST_P(SRecordRoundTrip, SrecCatReadsOurFileIntoTheSameBytes)
{
    const WidthCase& c = GetParam();
    const std::string srecCat = FindProgram("srec_cat");
    if (srecCat.empty())
        GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    const std::vector<std::uint8_t> image = PatternImage(static_cast<std::size_t>(c.Length));
    ScratchDirectory dir;
    const std::string ours = dir.File(std::string("ours") + c.Extension);
    const std::string back = dir.File("back.bin");
    ASSERT_TRUE(WriteSRecordFile(ours, image.data(), c.Length, SRecordAddressSizeForName(ours)));

    // Every data record has the width the name asks for.
    const std::string text = ReadText(ours);
    EXPECT_NE(text.find(std::string("\nS") + c.DataType), std::string::npos);
    for (char other : {'1', '2', '3'}) {
        if (other != c.DataType) {
            EXPECT_EQ(text.find(std::string("\nS") + other), std::string::npos) << other;
        }
    }

    const std::string command = "'" + srecCat + "' '" + ours + "' -Motorola -fill 0xFF 0 " +
                                std::to_string(c.Length) + " -o '" + back + "' -Binary";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadBytes(back), image);
}

TEST_P(SRecordRoundTrip, SrecCatFileLoadsByteForByte)
{
    const WidthCase& c = GetParam();
    const std::string srecCat = FindProgram("srec_cat");
    if (srecCat.empty())
        GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    const std::vector<std::uint8_t> image = PatternImage(static_cast<std::size_t>(c.Length));
    ScratchDirectory dir;
    const std::string bin = dir.File("image.bin");
    const std::string theirs = dir.File(std::string("theirs") + c.Extension);
    WriteText(bin, std::string(image.begin(), image.end()));
    const std::string command = "'" + srecCat + "' '" + bin + "' -Binary -o '" + theirs +
                                "' -Motorola -address-length=" + c.SrecCatAddressLength;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::uint8_t> loaded(static_cast<std::size_t>(c.Length), 0x00);
    const HexReadResult result = ReadSRecordFile(theirs, loaded.data(), c.Length);
    EXPECT_TRUE(result.Ok()) << "checksum " << result.ChecksumError << " beyond " << result.BeyondImage << " end "
                             << result.EndRecord;
    EXPECT_EQ(loaded, image);
}

INSTANTIATE_TEST_SUITE_P(Widths, SRecordRoundTrip, testing::ValuesIn(WidthCases));

// One record with a correct checksum: "S" type, count, address (bytes wide), data.
std::string SRecord(int type, std::uint32_t address, int addressBytes, const std::vector<std::uint8_t>& data)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
    for (int k = addressBytes - 1; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * k)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(~sum));
    std::string line = "S" + std::to_string(type);
    for (std::uint8_t b : bytes) {
        line.push_back(Digits[b >> 4]);
        line.push_back(Digits[b & 15]);
    }
    return line + "\n";
}

const std::string Header = SRecord(0, 0, 2, {'h', 'd', 'r'});
const std::string Data1 = SRecord(1, 0x10, 2, {1, 2, 3, 4});
const std::string Data2 = SRecord(2, 0x20, 3, {5, 6});
const std::string End = SRecord(9, 0, 2, {});

struct FaultCase {
    const char* Name;
    std::string Text;
    bool ChecksumError;
    bool BeyondImage;
    bool EndRecord;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }

std::string WithByteChanged(std::string record, std::size_t pos)
{
    record[pos] = record[pos] == '0' ? '1' : '0';
    return record;
}

const FaultCase FaultCases[] = {
    {"Sound", Header + Data1 + Data2 + SRecord(5, 2, 2, {}) + End, false, false, true},
    {"WrongChecksum", Header + WithByteChanged(Data1, 10) + End, true, false, true},
    {"CountMissesARecord", Header + Data1 + Data2 + SRecord(5, 3, 2, {}) + End, true, false, true},
    {"CutShort", Header + Data1.substr(0, 9) + "\n" + End, true, false, true},
    {"NotHexadecimal", Header + "S1070010XX020304DE\n" + End, true, false, true},
    {"UndefinedType", Header + SRecord(4, 0, 2, {1}) + End, true, false, true},
    {"StrayText", Header + "hello\n" + Data1 + End, true, false, true},
    {"BeyondImage", Header + SRecord(3, 0x3E, 4, {7, 8, 9}) + End, false, true, true},
    {"NoEndRecord", Header + Data1, false, false, false},
    {"CountClosesTheFile", Header + Data1 + SRecord(5, 1, 2, {}), false, false, true},
    {"RecordsAfterTheCount", Header + Data1 + SRecord(5, 1, 2, {}) + Data2, false, false, false},
};

class SRecordFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SRecordFaults, AreReported)
{
    const FaultCase& c = GetParam();
    ScratchDirectory dir;
    WriteText(dir.File("f.srec"), c.Text);
    std::vector<std::uint8_t> image(0x40, 0xFF);
    const HexReadResult result = ReadSRecordFile(dir.File("f.srec"), image.data(), 0x40);
    EXPECT_TRUE(result.Opened);
    EXPECT_TRUE(result.RecordFound);
    EXPECT_EQ(result.ChecksumError, c.ChecksumError);
    EXPECT_EQ(result.BeyondImage, c.BeyondImage);
    EXPECT_EQ(result.EndRecord, c.EndRecord);
}

INSTANTIATE_TEST_SUITE_P(Records, SRecordFaults, testing::ValuesIn(FaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.Name; });

TEST(SRecordRead, DataAndLineEndsAsSrecCatAndEditorsLeaveThem)
{
    ScratchDirectory dir;
    // CR LF line ends, a blank line and trailing blanks; lower-case digits.
    std::string lower = Data2;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    lower[0] = 'S';
    WriteText(dir.File("f.s28"), Header + "\r\n" + Data1.substr(0, Data1.size() - 1) + "  \r\n" + lower + End);
    std::vector<std::uint8_t> image(0x40, 0xFF);
    const HexReadResult result = ReadSRecordFile(dir.File("f.s28"), image.data(), 0x40);
    EXPECT_TRUE(result.Ok());
    std::vector<std::uint8_t> expected(0x40, 0xFF);
    for (std::uint8_t i = 0; i < 4; ++i) expected[0x10 + i] = static_cast<std::uint8_t>(i + 1);
    expected[0x20] = 5;
    expected[0x21] = 6;
    EXPECT_EQ(image, expected);
}

TEST(SRecordWrite, ImageTooLargeForTheNamedWidthLeavesTheFileAlone)
{
    ScratchDirectory dir;
    const std::string file = dir.File("old.s19");
    WriteText(file, "old contents");
    const std::vector<std::uint8_t> image(0x10001, 0x00);
    EXPECT_FALSE(WriteSRecordFile(file, image.data(), 0x10001, SRecordAddressSize::Bits16));
    EXPECT_EQ(ReadText(file), "old contents");
}

} // namespace
