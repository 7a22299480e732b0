// Writing images as Intel HEX: the exact text, left-out erased blocks, segment records, and
// reading our own files back.
#include "hexfile/HexFile.h"

#include "HexTestFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

std::string WriteToText(const std::vector<std::uint8_t>& image)
{
    ScratchDirectory dir;
    std::string file = dir.File("out.hex");
    EXPECT_TRUE(WriteHexFile(file, image.data(), static_cast<int>(image.size())));
    return ReadText(file);
}

TEST(HexWrite, ErasedImageIsOnlyTheEndRecord)
{
    EXPECT_EQ(WriteToText(std::vector<std::uint8_t>(64, 0xFF)), ":00000001FF\r\n");
    EXPECT_EQ(WriteToText({}), ":00000001FF\r\n");
}

TEST(HexWrite, OneUsedBlockOfAnEeprom)
{
    std::vector<std::uint8_t> image(64, 0xFF);
    for (int i = 0; i < 16; ++i)
        image[0x10 + i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(WriteToText(image), ":10001000000102030405060708090A0B0C0D0E0F68\r\n:00000001FF\r\n");
}

TEST(HexWrite, PartlyErasedBlockIsWrittenWhole)
{
    std::vector<std::uint8_t> image(16, 0xFF);
    image[15] = 0x00;
    EXPECT_EQ(WriteToText(image), ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00FF\r\n:00000001FF\r\n");
}

TEST(HexWrite, ShortLastBlock)
{
    std::vector<std::uint8_t> image(20, 0xFF);
    image[0x10] = 0x0C;
    image[0x11] = 0x94;
    image[0x12] = 0x2A;
    image[0x13] = 0x00;
    EXPECT_EQ(WriteToText(image), ":040010000C942A0022\r\n:00000001FF\r\n");
}

TEST(HexWrite, SegmentAnnouncedOnlyWhenBytesFollow)
{
    // Exactly 64 KiB: the address after the last block is the end, so no segment record.
    std::vector<std::uint8_t> full(0x10000, 0xFF);
    full[0xFFFF] = 0x00;
    EXPECT_EQ(WriteToText(full), ":10FFF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0010\r\n:00000001FF\r\n");

    // Beyond 64 KiB the segment is announced at the boundary even when its blocks are erased.
    std::vector<std::uint8_t> longer(0x10010, 0xFF);
    longer[0] = 0x42;
    EXPECT_EQ(WriteToText(longer), ":1000000042FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBD\r\n"
                                       ":020000021000EC\r\n"
                                       ":00000001FF\r\n");
}

TEST(HexWrite, RoundTripAbove64KiB)
{
    std::vector<std::uint8_t> image = PatternImage(70000);
    ScratchDirectory dir;
    std::string file = dir.File("big.hex");
    ASSERT_TRUE(WriteHexFile(file, image.data(), 70000));

    std::string text = ReadText(file);
    std::size_t segment = text.find(":020000021000EC\r\n");
    ASSERT_NE(segment, std::string::npos);
    // The record for 0x10000 follows the announcement and carries the address field 0000.
    EXPECT_EQ(text.compare(segment + 17, 9, ":10000000"), 0);
    EXPECT_EQ(text.find(":02000002"), segment);

    std::vector<std::uint8_t> loaded(70000, 0xFF);
    EXPECT_TRUE(ReadHexFile(file, loaded.data(), 70000).Ok());
    EXPECT_EQ(loaded, image);
}

TEST(HexWrite, EveryLineIsAWellFormedRecord)
{
    std::vector<std::uint8_t> image = PatternImage(300000);
    std::string text = WriteToText(image);
    std::size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "line without CR LF at " << start;
        std::string line = text.substr(start, end - start);
        ASSERT_EQ(line.find_first_not_of(":0123456789ABCDEF"), std::string::npos) << line;
        ASSERT_EQ(line.find('\n'), std::string::npos);
        ASSERT_LE(line.size(), std::size_t{43}) << line;
        start = end + 2;
        ++lines;
    }
    EXPECT_GT(lines, 18000);
    EXPECT_TRUE(text.ends_with(":00000001FF\r\n"));
}

TEST(HexWrite, ReplacesALongerFile)
{
    ScratchDirectory dir;
    std::string file = dir.File("out.hex");
    WriteText(file, std::string(1000, 'x'));
    std::vector<std::uint8_t> image(16, 0xFF);
    ASSERT_TRUE(WriteHexFile(file, image.data(), 16));
    EXPECT_EQ(ReadText(file), ":00000001FF\r\n");
}

TEST(HexWrite, UnwritablePlacesFail)
{
    ScratchDirectory dir;
    std::vector<std::uint8_t> image(16, 0x00);
    EXPECT_FALSE(WriteHexFile(dir.File("no-such-dir/out.hex"), image.data(), 16));
    EXPECT_FALSE(WriteHexFile(dir.File(""), image.data(), 16));   // the directory itself
}

// A file that cannot take all its records (here: a file size limit, as a full disk would) must
// not pass for a saved image.
TEST(HexWrite, FailedWriteIsAFailure)
{
    ScratchDirectory dir;
    std::vector<std::uint8_t> image(4096, 0x00);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteHexFile(dir.File("out.hex"), image.data(), 4096).Ok();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
}

// Saving over a good file on a disk that fills up: the save fails and the good file is still
// there, whole (it was truncated first, once).
TEST(HexWrite, AFailedSaveLeavesThePreviousFileWhole)
{
    ScratchDirectory dir;
    const std::string file = dir.File("firmware.hex");
    std::vector<std::uint8_t> good(2048, 0x5A);
    ASSERT_TRUE(WriteHexFile(file, good.data(), 2048));
    const std::string before = ReadText(file);
    std::vector<std::uint8_t> other(4096, 0x00);
    const int result = RunWithFileSizeLimit(before.size(), [&] {
        return WriteHexFile(file, other.data(), 4096) ? 0 : 1;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadText(file), before);
}

TEST(HexWrite, ImageBeyondSegmentReachIsRefused)
{
    ScratchDirectory dir;
    std::string file = dir.File("huge.hex");
    std::vector<std::uint8_t> image(0x100001, 0x00);
    EXPECT_FALSE(WriteHexFile(file, image.data(), static_cast<int>(image.size())));
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
