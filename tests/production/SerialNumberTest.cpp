// Serial numbers in their forms and widths, and in a copy of a chip's image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "production/ProductionJob.h"
#include "production/SerialNumber.h"

namespace {

struct EncodeCase {
    std::uint64_t Number;
    SerialForm Form;
    int Width;
    std::vector<std::uint8_t> Bytes;
};

TEST(SerialNumberTest, EachFormLaysOutItsBytes) {
    const EncodeCase cases[] = {
        {0x12345678, SerialForm::LittleEndian, 4, {0x78, 0x56, 0x34, 0x12}},
        {0x12345678, SerialForm::BigEndian, 4, {0x12, 0x34, 0x56, 0x78}},
        {0x0102, SerialForm::LittleEndian, 3, {0x02, 0x01, 0x00}},
        {0x0102, SerialForm::BigEndian, 3, {0x00, 0x01, 0x02}},
        {42, SerialForm::Decimal, 6, {'0', '0', '0', '0', '4', '2'}},
        {0, SerialForm::Decimal, 1, {'0'}},
        {255, SerialForm::LittleEndian, 1, {0xFF}},
        {~std::uint64_t{0}, SerialForm::BigEndian, 8, std::vector<std::uint8_t>(8, 0xFF)},
        {9'999'999'999'999'999'999ull, SerialForm::Decimal, 19, std::vector<std::uint8_t>(19, '9')},
    };
    for (const EncodeCase& c : cases) {
        const auto bytes = EncodeSerialNumber(c.Number, c.Form, c.Width);
        ASSERT_TRUE(bytes) << c.Number;
        EXPECT_EQ(*bytes, c.Bytes) << c.Number;
        EXPECT_EQ(DecodeSerialNumber(*bytes, c.Form), c.Number) << "read back";
    }
}

// A number is never cut to fit: two chips would then carry the same one.
TEST(SerialNumberTest, ANumberThatDoesNotFitIsRefusedNotCut) {
    EXPECT_FALSE(EncodeSerialNumber(256, SerialForm::LittleEndian, 1));
    EXPECT_FALSE(EncodeSerialNumber(0x1'0000'0000ull, SerialForm::BigEndian, 4));
    EXPECT_FALSE(EncodeSerialNumber(1000, SerialForm::Decimal, 3));
    EXPECT_TRUE(EncodeSerialNumber(999, SerialForm::Decimal, 3));
    for (int width : {0, -1, 9})
        EXPECT_FALSE(EncodeSerialNumber(1, SerialForm::LittleEndian, width)) << width;
    EXPECT_FALSE(EncodeSerialNumber(1, SerialForm::Decimal, 20));
    EXPECT_EQ(LargestSerialNumber(SerialForm::Decimal, 4), 9999u);
    EXPECT_EQ(LargestSerialNumber(SerialForm::LittleEndian, 2), 0xFFFFu);
    EXPECT_EQ(LargestSerialNumber(SerialForm::BigEndian, 9), 0u);
}

TEST(SerialNumberTest, AnErasedDecimalPlaceHoldsNoNumber) {
    EXPECT_FALSE(DecodeSerialNumber({0xFF, 0xFF, 0xFF}, SerialForm::Decimal));
    EXPECT_FALSE(DecodeSerialNumber({'1', ' ', '2'}, SerialForm::Decimal));
    EXPECT_FALSE(DecodeSerialNumber({}, SerialForm::BigEndian));
}

TEST(SerialNumberTest, TheNumberGoesIntoACopyAtItsPlaceOnly) {
    const std::vector<std::uint8_t> image(16, 0xAA);
    const SerialNumberPlace place{SerialMemory::Eeprom, 14, 2, SerialForm::BigEndian};
    const auto numbered = ImageWithSerialNumber(image, place, 0x1234);
    ASSERT_TRUE(numbered);
    std::vector<std::uint8_t> expected(16, 0xAA);
    expected[14] = 0x12;
    expected[15] = 0x34;
    EXPECT_EQ(*numbered, expected);
    EXPECT_EQ(image, std::vector<std::uint8_t>(16, 0xAA)) << "the job's image stays as loaded";
    EXPECT_EQ(SerialNumberIn(*numbered, place), 0x1234u);

    // One byte past the end, and an address whose sum with the width would wrap in 32 bits.
    EXPECT_FALSE(ImageWithSerialNumber(image, {SerialMemory::Eeprom, 15, 2, SerialForm::BigEndian}, 1));
    EXPECT_FALSE(ImageWithSerialNumber(image, {SerialMemory::Eeprom, 0xFFFF'FFFFu, 2, SerialForm::BigEndian}, 1));
    EXPECT_FALSE(ImageWithSerialNumber(image, place, 0x10000)) << "too wide for two bytes";
    EXPECT_FALSE(SerialNumberIn(image, {SerialMemory::Eeprom, 15, 2, SerialForm::BigEndian}));
}

TEST(SerialNumberTest, AChipsImagesCarryItsNumberInTheJobsMemory) {
    ProductionJob job;
    job.Code.assign(8, 0x11);
    job.Eeprom.assign(8, 0x22);
    EXPECT_EQ(ImagesForChip(job, 5).Code, job.Code) << "a job without a serial number";

    job.SerialNumber = JobSerialSettings{{SerialMemory::Code, 2, 3, SerialForm::Decimal}, {1, 1, 999}, {}, false};
    const ChipImages images = ImagesForChip(job, 7);
    EXPECT_EQ(images.Code, (std::vector<std::uint8_t>{0x11, 0x11, '0', '0', '7', 0x11, 0x11, 0x11}));
    EXPECT_EQ(images.Eeprom, job.Eeprom);
    EXPECT_EQ(ImagesForChip(job, std::nullopt).Code, job.Code);
}

}  // namespace
