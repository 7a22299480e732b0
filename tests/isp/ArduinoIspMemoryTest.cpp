// The memories where the sketch's own handling of addresses matters: the whole EEPROM (a word
// address in LOAD_ADDRESS, doubled by the sketch), flash above 128 KiB (the extended address
// byte), and blocks that start at odd addresses.
#include "ArduinoIspFixture.h"

namespace {

class WholeEeprom : public ArduinoIspTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(WholeEeprom, WrittenAndReadBackWithEachHalfInItsPlace) {
    Make(GetParam());
    ASSERT_EQ(Enter(), Outcome::Done);
    const std::size_t size = static_cast<std::size_t>(Device.DataMemory);
    // Each half different, so that a half written over the other shows.
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i < size / 2 ? i * 3 + 1 : ~(i * 5));
    ASSERT_EQ(Driver->Write(Memory::Data, image), Outcome::Done);
    const std::vector<std::uint8_t>& chip = Board().Target().Eeprom();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + size / 2, chip.begin())) << "the lower half";
    EXPECT_TRUE(std::equal(image.begin() + size / 2, image.end(), chip.begin() + size / 2)) << "the upper half";
    std::vector<std::uint8_t> read(size);
    ASSERT_EQ(Driver->Read(Memory::Data, read), Outcome::Done);
    EXPECT_TRUE(read == image);
    // The sketch writes EEPROM byte by byte with a wait of 45 ms each.
    EXPECT_GE(Board().Counters().SketchWaitMicros, static_cast<std::int64_t>(size) * 45'000);
}

INSTANTIATE_TEST_SUITE_P(ArduinoIsp, WholeEeprom, ::testing::Values("ATmega328P", "ATmega2560"));

TEST_F(ArduinoIspTest, FlashAbove128KiBGoesToItsOwnBank) {
    Make("ATmega2560");
    ASSERT_EQ(Enter(), Outcome::Done);
    ASSERT_EQ(Driver->Erase(), Outcome::Done);
    const std::uint32_t places[] = {0x1FF00, 0x20000, 0x2A300, 0x3FF00};
    for (std::uint32_t at : places) {
        const std::vector<std::uint8_t> page = RandomBytes(256, at);
        ASSERT_EQ(Channel->WriteBlock(Memory::Code, at, page.data(), 256, {true, true}), Outcome::Done);
        const std::vector<std::uint8_t>& flash = Board().Target().Flash();
        EXPECT_TRUE(std::equal(page.begin(), page.end(), flash.begin() + at)) << std::hex << at;
    }
    // Nothing went to the lower bank's pages that share the 16 address bits.
    const std::vector<std::uint8_t>& flash = Board().Target().Flash();
    for (std::uint32_t at : {0x00000u, 0x0A300u}) EXPECT_EQ(std::count(flash.begin() + at, flash.begin() + at + 256, 0xFF), 256);
    // A read across the bank boundary.
    std::vector<std::uint8_t> read(256);
    ASSERT_EQ(Channel->ReadBlock(Memory::Code, 0x1FF80, read.data(), 256), Outcome::Done);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), flash.begin() + 0x1FF80));
}

TEST_F(ArduinoIspTest, ABankTheCallerSelectedIsNotTakenForTheBlocksOwn) {
    Make("ATmega2560");
    ASSERT_EQ(Enter(), Outcome::Done);
    ASSERT_EQ(Driver->Erase(), Outcome::Done);
    const std::vector<std::uint8_t> page = RandomBytes(256, 9);
    ASSERT_EQ(Channel->WriteBlock(Memory::Code, 0x0000, page.data(), 256, {true, true}), Outcome::Done);
    // The caller selects the upper bank by instruction, then reads the lower one by block.
    Channel->Queue({0x4D, 0x00, 0x01, 0x00}, NoAnswer);
    std::vector<std::uint8_t> read(256);
    ASSERT_EQ(Channel->ReadBlock(Memory::Code, 0x0000, read.data(), 256), Outcome::Done);
    EXPECT_TRUE(read == page);
}

TEST_F(ArduinoIspTest, BlocksAtOddAddresses) {
    Make("ATmega328P");
    ASSERT_EQ(Enter(), Outcome::Done);
    VirtualTarget& chip = Board().Target();
    std::fill(chip.Eeprom().begin(), chip.Eeprom().end(), 0xA5);
    const std::vector<std::uint8_t> five{1, 2, 3, 4, 5};
    ASSERT_EQ(Channel->WriteBlock(Memory::Data, 0x11, five.data(), 5, {true, true}), Outcome::Done);
    EXPECT_EQ(chip.Eeprom()[0x10], 0xA5) << "the byte before is left alone";
    EXPECT_TRUE(std::equal(five.begin(), five.end(), chip.Eeprom().begin() + 0x11));
    EXPECT_EQ(chip.Eeprom()[0x16], 0xA5);

    std::vector<std::uint8_t> three(3);
    ASSERT_EQ(Channel->ReadBlock(Memory::Data, 0x13, three.data(), 3), Outcome::Done);
    EXPECT_EQ(three, (std::vector<std::uint8_t>{3, 4, 5}));

    for (std::size_t i = 0; i < 64; ++i) chip.Flash()[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> odd(5);
    ASSERT_EQ(Channel->ReadBlock(Memory::Code, 7, odd.data(), 5), Outcome::Done);
    EXPECT_EQ(odd, (std::vector<std::uint8_t>{7, 8, 9, 10, 11}));
}

TEST_F(ArduinoIspTest, AFlashBlockOfAnOddLengthEndsWithTheErasedValue) {
    Make("ATtiny85");
    ASSERT_EQ(Enter(), Outcome::Done);
    ASSERT_EQ(Driver->Erase(), Outcome::Done);
    const std::vector<std::uint8_t> data = RandomBytes(63, 4);
    ASSERT_EQ(Channel->WriteBlock(Memory::Code, 64, data.data(), 63, {true, true}), Outcome::Done);
    const std::vector<std::uint8_t>& flash = Board().Target().Flash();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 64));
    EXPECT_EQ(flash[127], 0xFF);
}

}  // namespace
