#include "app/HexDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct CharacterCase {
    std::uint8_t Byte;
    const char* Shown;  // UTF-8
};

class DumpCharacterTest : public testing::TestWithParam<CharacterCase> {};

TEST_P(DumpCharacterTest, ShowsTheWindows1252CharacterOrADot) {
    EXPECT_EQ(DumpCharacter(GetParam().Byte), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DumpCharacterTest,
                         testing::Values(CharacterCase{0x00, "."}, CharacterCase{0x1F, "."},
                                         CharacterCase{0x20, " "}, CharacterCase{0x41, "A"},
                                         CharacterCase{0x7E, "~"}, CharacterCase{0x7F, "."},
                                         CharacterCase{0x80, "\u20AC"}, CharacterCase{0x81, "."},
                                         CharacterCase{0x8A, "\u0160"}, CharacterCase{0x8D, "."},
                                         CharacterCase{0x8F, "."}, CharacterCase{0x90, "."},
                                         CharacterCase{0x99, "\u2122"}, CharacterCase{0x9D, "."},
                                         CharacterCase{0xA0, "\u00A0"}, CharacterCase{0xAD, "."},
                                         CharacterCase{0x9F, "\u0178"}, CharacterCase{0xA9, "\u00A9"},
                                         CharacterCase{0xDF, "\u00DF"}, CharacterCase{0xE0, "."},
                                         CharacterCase{0xFF, "."}));

// Characters, not bytes: the views count what is shown.
std::size_t CharacterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(DumpLineTest, CodeLineOfTextWithLineEnd) {
    std::vector<std::uint8_t> image(0x200, 0xFF);
    const std::uint8_t text[] = {0x4C, 0x45, 0x44, 0x20, 0x62, 0x6C, 0x69, 0x6E,
                                 0x6B, 0x20, 0x74, 0x65, 0x73, 0x74, 0x0D, 0x0A};
    std::copy(std::begin(text), std::end(text), image.begin() + 0x1A0);
    const std::string line = DumpLine(image.data(), image.size(), 0x1A0, CodeAddressDigits);
    EXPECT_EQ(line, "001A0: 4C 45 44 20 62 6C 69 6E - 6B 20 74 65 73 74 0D 0A LED blin-k test..");
    EXPECT_EQ(CharacterCount(line), 74u);
}

TEST(DumpLineTest, ErasedEepromLine) {
    std::vector<std::uint8_t> image(0x400, 0xFF);
    const std::string line = DumpLine(image.data(), image.size(), 0x3F0, DataAddressDigits);
    EXPECT_EQ(line, "03F0: FF FF FF FF FF FF FF FF - FF FF FF FF FF FF FF FF ........-........");
    EXPECT_EQ(CharacterCount(line), 73u);
}

TEST(DumpLineTest, HighCharactersKeepTheLineSeventyFourCharactersLong) {
    std::vector<std::uint8_t> image(16);
    for (int i = 0; i < 16; ++i) image[i] = static_cast<std::uint8_t>(0x80 + i * 6);
    EXPECT_EQ(CharacterCount(DumpLine(image.data(), image.size(), 0, CodeAddressDigits)), 74u);
}

TEST(DumpLineTest, ShortLastLineKeepsTheColumnsAndReadsNothingBeyond) {
    // Exactly 20 bytes live in the vector: a read past them is caught by sanitizers and would
    // show as a byte other than the blanks below.
    std::vector<std::uint8_t> image(20, 0x41);
    const std::string last = DumpLine(image.data(), image.size(), 16, CodeAddressDigits);
    EXPECT_EQ(last, "00010: 41 41 41 41                                       AAAA             ");
    EXPECT_EQ(CharacterCount(last), 74u);

    std::vector<std::uint8_t> tenBytes(10, 0x30);
    EXPECT_EQ(DumpLine(tenBytes.data(), tenBytes.size(), 0, DataAddressDigits),
              "0000: 30 30 30 30 30 30 30 30 - 30 30                   00000000-00      ");
}

TEST(DumpLineTest, AddressWiderThanItsFieldIsPrintedInFull) {
    std::vector<std::uint8_t> image(0x100010, 0x00);
    EXPECT_EQ(DumpLine(image.data(), image.size(), 0x100000, CodeAddressDigits).substr(0, 9), "100000: 0");
}

TEST(DumpImageTest, LineCountsOfTheBuiltInDevice) {
    std::vector<std::uint8_t> code(1024, 0xFF);
    std::vector<std::uint8_t> data(64, 0xFF);
    const std::string codeText = DumpImage(code.data(), code.size(), CodeAddressDigits);
    const std::string dataText = DumpImage(data.data(), data.size(), DataAddressDigits);
    EXPECT_EQ(std::count(codeText.begin(), codeText.end(), '\n') + 1, 64);
    EXPECT_EQ(std::count(dataText.begin(), dataText.end(), '\n') + 1, 4);
    EXPECT_EQ(codeText.substr(codeText.rfind('\n') + 1, 7), "003F0: ");
    EXPECT_EQ(dataText.substr(dataText.rfind('\n') + 1, 6), "0030: ");
}

TEST(DumpImageTest, EmptyImageGivesNoLines) {
    EXPECT_EQ(DumpImage(nullptr, 0, CodeAddressDigits), "");
}

}  // namespace
