// Flash pages sent ahead: while the sketch writes a page (and reads nothing) the next page's
// command goes out as far as its receive buffer holds it, and the answers come later, in order.
#include "ArduinoIspFixture.h"

namespace {

TEST_F(ArduinoIspTest, TheNextPageComesInWhileTheSketchWritesOne) {
    Make("ATmega328P");
    ASSERT_EQ(Enter(), Outcome::Done);
    ASSERT_EQ(Driver->Erase(), Outcome::Done);
    Board().ResetCounters();
    const std::vector<std::uint8_t> image = RandomBytes(32768, 5);
    const std::int64_t start = Clock.NowMicroseconds();
    ASSERT_EQ(Driver->Write(Memory::Code, image), Outcome::Done);
    const std::int64_t took = Clock.NowMicroseconds() - start;
    EXPECT_TRUE(Board().Target().Flash() == image);
    // One after the other the bytes in, the SPI and the sketch's waits would take their sum.
    const ArduinoBoardCounters& c = Board().Counters();
    const std::int64_t serial = c.UartToBoardMicros + c.SpiMicros + c.SketchWaitMicros;
    EXPECT_LT(took, serial - 256 * 30'000) << "some 32 ms of each page's 64 ms are spent taking the next";
    EXPECT_EQ(c.ReceiveOverruns, 0u);
}

struct RefusalCase {
    const char* What;
    std::uint16_t RefusedWord;  // the page the sketch refuses
    bool Places;                // the blocks say where they lie in the write
    int FailingBlock;           // the block whose call tells it
};

class PageRefusal : public ArduinoIspTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PageRefusal, IsToldOnceItsAnswerComes) {
    const RefusalCase& c = GetParam();
    Make("ATmega328P");
    ASSERT_EQ(Enter(), Outcome::Done);
    ASSERT_EQ(Driver->Erase(), Outcome::Done);
    Board().RefuseFlashBlockAt(c.RefusedWord);
    const std::vector<std::uint8_t> image = RandomBytes(4 * 256, 6);
    // As a write goes: block after block until one fails.
    int block = 0;
    for (; block < 4; ++block) {
        const BlockPlace place = c.Places ? BlockPlace{block == 0, block == 3} : BlockPlace{};
        const Outcome written =
            Channel->WriteBlock(Memory::Code, static_cast<std::uint32_t>(block * 256), image.data() + block * 256, 256, place);
        if (written != Outcome::Done) {
            EXPECT_EQ(written, Outcome::WriteFailed);
            break;
        }
    }
    EXPECT_EQ(block, c.FailingBlock);
    EXPECT_FALSE(Channel->Failed()) << "the sketch is still in step";
    // Every page before the refused one is written, the refused one is not.
    const std::uint32_t refused = c.RefusedWord * 2u;
    const std::vector<std::uint8_t>& flash = Board().Target().Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + refused, flash.begin()));
    EXPECT_EQ(std::count(flash.begin() + refused, flash.begin() + refused + 128, 0xFF), 128);
    std::vector<std::uint8_t> read(128);
    ASSERT_EQ(Channel->ReadBlock(Memory::Code, 0, read.data(), 128), Outcome::Done);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), image.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    ArduinoIsp, PageRefusal,
    ::testing::Values(RefusalCase{"the last page of a block: told by the next block", 192, true, 2},
                      RefusalCase{"the first page of a block: told by that block", 128, true, 1},
                      RefusalCase{"a page of the last block: told by it", 448, true, 3},
                      RefusalCase{"blocks without their places: each answered before it returns", 192, false, 1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::to_string(info.index); });

}  // namespace
