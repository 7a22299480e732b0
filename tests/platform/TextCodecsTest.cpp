// Names from files in other encodings than UTF-8, shown as well as they can be.
#include "platform/TextCodecs.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DisplayTextTest, Utf8StaysAndEverythingElseReadsAsWindows1252) {
    struct Case {
        const char* Bytes;
        const char* Shown;
        bool Utf8;
    };
    const Case cases[] = {
        {"ATmega328P", "ATmega328P", true},
        {"Ger\xC3\xA4t", "Ger\xC3\xA4t", true},                         // UTF-8 "Gerät"
        {"\xF0\x9F\x94\x8C", "\xF0\x9F\x94\x8C", true},                 // a 4-byte sequence
        {"Ger\xE4t", "Ger\xC3\xA4t", false},                            // Windows-1252 "Gerät"
        {"\x80 5", "\xE2\x82\xAC 5", false},                            // the euro sign
        {"\x83\x66\x83\x6F", "\xC6\x92" "f" "\xC6\x92" "o", false},     // Shift-JIS: garbled, not lost
        {"\x81", "\xC2\x81", false},                                    // undefined: as Latin-1
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", false},                        // an overlong "/"
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", false},        // a UTF-16 surrogate
        {"\xC3", "\xC3\x83", false},                                    // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.Utf8);
        EXPECT_EQ(DisplayText(c.Bytes), c.Shown);
        EXPECT_TRUE(IsValidUtf8(DisplayText(c.Bytes)));
    }
}

TEST(DisplayTextTest, NoTwoSingleBytesShowTheSame) {
    std::set<std::string> shown;
    for (int byte = 0x80; byte <= 0xFF; ++byte) shown.insert(DisplayText(std::string(1, static_cast<char>(byte))));
    EXPECT_EQ(shown.size(), 128u);
}

}  // namespace
