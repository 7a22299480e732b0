// Reading Intel HEX text into an image: records, addressing, line pieces and the faults the
// reader reports.
#include "hexfile/HexFile.h"
#include "hexfile/HexReadMessage.h"

#include "HexTestFiles.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

struct ReadCase {
    const char* Name;
    std::string Text;
    int Length;
    bool ChecksumError;
    bool BeyondImage;
    std::map<unsigned, std::vector<std::uint8_t>> Stored;   // address -> bytes; all else stays 0xFF
    bool EndRecord = false;   // the file's end record was read
    bool NotHex = false;      // no whole record at all: not an Intel HEX file
    int CutLine = 0;          // the line of a record the end of the file cut short
};

std::vector<std::uint8_t> Counting(int count, int first = 0)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    return bytes;
}

// Lines of a record longer than the 255-character pieces the reader takes at a time.
std::string RecordOfLength(int dataBytes) { return MakeRecord(0x0100, 0x00, Counting(dataBytes)); }

// Failures name the case rather than dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

const ReadCase ReadCases[] = {
    {"ExampleRecord", ":10001000000102030405060708090A0B0C0D0E0F68\r\n:00000001FF\r\n", 64, false, false,
     {{0x10, Counting(16)}}, true},
    {"FourByteRecord", ":040000000C942A0032\n", 64, false, false, {{0, {0x0C, 0x94, 0x2A, 0x00}}}},
    {"LowerCaseDigits", ":040000000c942a0032\n", 64, false, false, {{0, {0x0C, 0x94, 0x2A, 0x00}}}},
    {"ChecksumErrorStillApplied", ":040000000C942A0033\n:0400100005060708D2\n", 64, true, false,
     {{0, {0x0C, 0x94, 0x2A, 0x00}}, {0x10, {5, 6, 7, 8}}}},
    {"NoFinalLineEnd", ":0100000042BD", 16, false, false, {{0, {0x42}}}},
    {"RecordsAfterEndIgnored", ":0400000001020304F2\n:00000001FF\n:0400100005060708D2\n", 64, false, false,
     {{0, {1, 2, 3, 4}}}, true},
    // What the writer makes of an erased image: only the end record. An erased image, loaded.
    {"OnlyTheEndRecord", ":00000001FF\r\n", 64, false, false, {}, true},
    {"BrokenRecordAfterEndIgnored", ":00000001FF\n:04001000zz\n", 64, false, false, {}, true},
    {"OtherLinesSkipped", "\n; comment\n  :0100000042BD\nx\r\n:0400100005060708D2\r\n", 64, false, false,
     {{0x10, {5, 6, 7, 8}}}},
    // A NUL ends what the line holds, as it ends a C string; the record before it stands.
    {"NulEndsTheLine", std::string(":0100000042BD\0:0100010042BC\n", 28), 16, false, false, {{0, {0x42}}}},
    // No whole record at all: a text, an HTML page, a binary, a UTF-16 file, nothing.
    {"TextIsNotHex", "nothing here\n", 64, false, false, {}, false, true},
    {"EmptyFileIsNotHex", "", 64, false, false, {}, false, true},
    {"HtmlIsNotHex", "<!DOCTYPE html>\n<html><body>:-)</body></html>\n", 64, false, false, {}, false, true},
    {"BinaryIsNotHex", std::string("\x7F" "ELF\x02\x01\x01\0\0\n:\x01\x02\xFF", 14), 64, true, false, {}, false,
     true},
    {"Utf16IsNotHex", std::string("\xFF\xFE:\0" "0\0" "1\0" "0\0" "0\0\r\0\n\0:\0" "0\0" "0\0\r\0\n\0", 26), 64,
     false, false, {}, false, true},
    {"Utf16WithoutByteOrderMarkIsNotHex", std::string(":\0" "0\0" "0\0\r\0\n\0", 10), 64, true, false, {}, false, true},
    {"UnknownTypesIgnored", ":0400000300003800C1\n:04000005000000C037\n:0100000042BD\n", 16, false, false,
     {{0, {0x42}}}},
    {"SegmentAddress", ":020000021000EC\n:0100000042BD\n", 70000, false, false, {{0x10000, {0x42}}}},
    {"LinearAddress", ":020000040001F9\n:0100000042BD\n", 70000, false, false, {{0x10000, {0x42}}}},
    {"LinearAndSegmentAdd", ":020000040001F9\n:020000020010EC\n:0100000042BD\n", 70000, false, false,
     {{0x10100, {0x42}}}},
    {"OffsetNotWrappedInRecord", ":04FFFE00A1A2A3A475\n", 70000, false, false,
     {{0xFFFE, {0xA1, 0xA2, 0xA3, 0xA4}}}},
    {"BytesBeyondImageDropped", ":08000C000102030405060708C8\n", 16, false, true, {{0x0C, {1, 2, 3, 4}}}},
    {"WholeRecordBeyondImage", ":0400100005060708D2\n:0100000042BD\n", 16, false, true, {{0, {0x42}}}},
    {"SegmentBeyondSmallImage", ":020000021000EC\n:0100000042BD\n", 1024, false, true, {}},
    {"TrailingBlanksAllowed", ":0100000042BD \t\n", 16, false, false, {{0, {0x42}}}},
    // CR-only line ends run the records together; the first is applied, the loss is reported.
    {"RecordsRunTogetherReported", ":0100000042BD\r:0100010042BC\r:00000001FF\r", 16, true, false,
     {{0, {0x42}}}},
    {"ShortRecordNotApplied", ":0400000001020304\n:0100100042AD\n", 32, true, false, {{0x10, {0x42}}}},
    {"CutInsideData", ":04000000010203\n", 32, true, false, {}, false, true},
    {"OnlyAColon", ":\n", 32, true, false, {}, false, true},
    {"LengthNotHex", ":G100000042BD\n", 32, true, false, {}, false, true},
    {"DataNotHex", ":04000000010G0304F2\n", 32, true, false, {}, false, true},
    {"SegmentWithoutValue", ":00000002FE\n:0100000042BD\n", 32, true, false, {{0, {0x42}}}},
    {"LinearWithOneByte", ":0100000400FB\n:0100000042BD\n", 32, true, false, {{0, {0x42}}}},
    // A 122-byte record is 255 characters: one piece, its line end (either kind) the next.
    {"RecordFillingOnePiece", RecordOfLength(122) + "\r\n", 512, false, false, {{0x100, Counting(122)}}},
    // A record goes on to its line end, so records longer than a piece load whole, up to the
    // 255 data bytes a record can hold (srec_cat -obs makes them).
    {"RecordLongerThanPiece", RecordOfLength(123) + "\n:0100000042BD\n", 512, false, false,
     {{0x100, Counting(123)}, {0, {0x42}}}},
    {"LongestRecord", RecordOfLength(255) + " \r\n:00000001FF\r\n", 512, false, false, {{0x100, Counting(255)}},
     true},
    // Beyond the longest record with its trailing blanks the line is no record; the lines after
    // it are read as ever.
    {"OverlongRecordLine", RecordOfLength(255) + std::string(600, '0') + "\n:0100000042BD\n", 512, true, false,
     {{0, {0x42}}}},
    // The rest of a long line is read as a line of its own, so a record can begin there.
    {"RecordInRestOfLongLine", std::string(255, ';') + ":0100000042BD\n", 16, false, false, {{0, {0x42}}}},
    {"LongCommentIsSkipped", std::string(254, ';') + "\r\n:0100000042BD\r\n", 16, false, false, {{0, {0x42}}}},
    // The file ends inside a record: cut there, on that line, which is left out. The lines are
    // counted as the file has them: a long line read in pieces is one line.
    {"CutInsideLastRecord", ":0400000001020304F2\r\n:040010000506", 32, false, false, {{0, {1, 2, 3, 4}}}, false,
     false, 2},
    {"CutRightAfterTheColon", ":0100000042BD\n:", 16, false, false, {{0, {0x42}}}, false, false, 2},
    {"CutInsideTheChecksum", ":0100000042BD\n:0100010042B", 16, false, false, {{0, {0x42}}}, false, false, 2},
    {"CutAfterALongLine", std::string(300, ';') + "\r\n:0100000042BD\r\n:0400", 16, false, false, {{0, {0x42}}},
     false, false, 3},
    {"CutAfterAnOverlongRecord", RecordOfLength(255) + std::string(600, '0') + "\n:01000000", 512, true, false, {},
     false, true, 2},
    // A file cut inside its first record is a HEX file cut short, not some other file.
    {"CutInsideTheFirstRecord", ":10001000000102030405", 64, false, false, {}, false, true, 1},
    // Not a cut: a short record with its line end, a garbled last line, and a whole last record.
    {"ShortLastRecordWithLineEnd", ":0100000042BD\n:04001000\n", 16, true, false, {{0, {0x42}}}},
    {"GarbledLastRecord", ":0100000042BD\n:04zz", 16, true, false, {{0, {0x42}}}},
    {"BlankInLastRecord", ":0100000042BD\n:0400 ", 16, true, false, {{0, {0x42}}}},
};

class HexReadTable : public testing::TestWithParam<ReadCase> {};

TEST_P(HexReadTable, LoadsWhatTheFileSays)
{
    const ReadCase& c = GetParam();
    ScratchDirectory dir;
    std::string file = dir.File("in.hex");
    WriteText(file, c.Text);

    std::vector<std::uint8_t> expected(static_cast<std::size_t>(c.Length), 0xFF);
    for (const auto& [address, bytes] : c.Stored)
        std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(c.Length), 0xFF);

    HexReadResult result = ReadHexFile(file, image.data(), c.Length);

    EXPECT_TRUE(result.Opened);
    EXPECT_EQ(result.ChecksumError, c.ChecksumError);
    EXPECT_EQ(result.BeyondImage, c.BeyondImage);
    EXPECT_EQ(result.EndRecord, c.EndRecord);
    EXPECT_EQ(result.RecordFound, !c.NotHex);
    EXPECT_EQ(result.CutLine, c.CutLine);
    EXPECT_EQ(result.Ok(), !c.ChecksumError && !c.BeyondImage && c.EndRecord && !c.NotHex && c.CutLine == 0);
    EXPECT_EQ(image, expected);
}

INSTANTIATE_TEST_SUITE_P(Records, HexReadTable, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.Name; });

TEST(HexRead, MissingFileFailsAndLeavesImage)
{
    ScratchDirectory dir;
    std::vector<std::uint8_t> image(32, 0xFF);
    HexReadResult result = ReadHexFile(dir.File("absent.hex"), image.data(), 32);
    EXPECT_FALSE(result.Opened);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(image, std::vector<std::uint8_t>(32, 0xFF));
}

TEST(HexRead, DirectoryIsNotAFile)
{
    ScratchDirectory dir;
    std::vector<std::uint8_t> image(32, 0xFF);
    EXPECT_FALSE(ReadHexFile(dir.File(""), image.data(), 32).Ok());
}

// Only a regular file of a sensible size is read: a device or a FIFO could block or never end,
// and a huge file picked by mistake is no chip's image. Neither is read at all.
TEST(HexRead, OnlyARegularFileOfSensibleSizeIsRead)
{
    ScratchDirectory dir;
    std::vector<std::uint8_t> image(32, 0xFF);
    EXPECT_FALSE(ReadHexFile("/dev/null", image.data(), 32).Opened);

    // A FIFO that holds a whole file, with a writer, so that a reader would not wait.
    const std::string fifo = dir.File("fifo.hex");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string text = ":0100000042BD\n:00000001FF\n";
    ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_FALSE(ReadHexFile(fifo, image.data(), 32).Opened);
    close(writer);

    // Sparse, so it costs no disk: far more than any chip's image could need.
    const std::string huge = dir.File("huge.hex");
    WriteText(huge, ":0100000042BD\n:00000001FF\n");
    ASSERT_EQ(truncate(huge.c_str(), 65 * 1024 * 1024), 0);
    EXPECT_FALSE(ReadHexFile(huge, image.data(), 32).Opened);
    EXPECT_EQ(image, std::vector<std::uint8_t>(32, 0xFF));
}

TEST(HexRead, UnaddressedBytesKeepTheirValue)
{
    ScratchDirectory dir;
    std::string file = dir.File("in.hex");
    WriteText(file, ":0100010042BC\n:00000001FF\n");
    std::vector<std::uint8_t> image = {7, 7, 7};
    EXPECT_TRUE(ReadHexFile(file, image.data(), 3).Ok());
    EXPECT_EQ(image, (std::vector<std::uint8_t>{7, 0x42, 7}));
}

TEST(HexRead, EmptyImageTakesNothing)
{
    ScratchDirectory dir;
    std::string file = dir.File("in.hex");
    WriteText(file, ":0100000042BD\n");
    HexReadResult result = ReadHexFile(file, nullptr, 0);
    EXPECT_TRUE(result.Opened);
    EXPECT_TRUE(result.BeyondImage);
}

// The one message of a load: the most serious fault first, and a cut names its line.
TEST(HexReadMessage, NamesTheMostSeriousFaultAndTheLineOfACut)
{
    const auto bracketed = [](const std::string& english) { return "[" + english + "]"; };
    HexReadResult cut;
    cut.Opened = true;
    cut.CutLine = 12;
    EXPECT_EQ(HexReadFailureText(cut, bracketed),
              "[The file ends in the middle of line 12, without an end record; it may be cut short.]");
    cut.RecordFound = true;
    EXPECT_EQ(HexReadFailureMessage(cut), CutRecordMessage);
    // A garbled record or data beyond the device elsewhere in the file says more than the cut.
    HexReadResult garbled = cut;
    garbled.ChecksumError = true;
    EXPECT_EQ(HexReadFailureText(garbled, bracketed), "[File Open Error]");
    HexReadResult beyond = cut;
    beyond.BeyondImage = true;
    EXPECT_EQ(HexReadFailureMessage(beyond), BeyondDeviceMessage);

    HexReadResult atLineEnd;
    atLineEnd.Opened = atLineEnd.RecordFound = true;
    EXPECT_EQ(HexReadFailureMessage(atLineEnd), NoEndRecordMessage);
    atLineEnd.EndRecord = true;
    EXPECT_EQ(HexReadFailureMessage(atLineEnd), nullptr);
    EXPECT_EQ(HexReadFailureText(atLineEnd, bracketed), "");
}

} // namespace
