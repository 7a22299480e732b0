#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(NumberText, ScanHexReadsTheLeadingHexadecimalNumber)
{
    struct Case {
        const char* Text;
        std::optional<std::uint32_t> Expected;
    };
    const Case cases[] = {
        {"1E", 0x1E},         {"1e", 0x1E},       {"  \t90", 0x90},   {"0x4D", 0x4D},
        {"0X4d", 0x4D},       {"AC junk", 0xAC},  {"F0,", 0xF0},      {"+7", 7},
        {"-1", 0xFFFFFFFFu},  {"-0x10", 0xFFFFFFF0u}, {"123456789", 0x23456789u}, // low 32 bits kept
        {"0xZ", 0},           {"", std::nullopt}, {"  ", std::nullopt}, {"G1", std::nullopt},
        {"-", std::nullopt},  {"x1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ScanHex(c.Text), c.Expected);
    }
}

TEST(NumberText, StrToIntDefReadsWholeDecimalOrHexadecimalTexts)
{
    struct Case {
        const char* Text;
        std::int32_t Expected; // with the default -99
    };
    const Case cases[] = {
        {"0", 0},
        {"1024", 1024},
        {"  172", 172},        // leading blanks allowed
        {"172 ", -99},         // trailing blank is not
        {"+83", 83},
        {"-5", -5},
        {"0x2000", 0x2000},
        {"0X1f", 0x1F},
        {"x10", 16},
        {"X10", 16},
        {"$10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},     // hexadecimal may fill all 32 bits
        {"$100000000", -99},   // but not more
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"99999999999999999999", -99},
        {"8K", -99},
        {"", -99},
        {" ", -99},
        {"-", -99},
        {"0x", -99},
        {"1.5", -99},
        {"\t7", -99},          // only blanks are skipped
        {"12\n", -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToIntDef(c.Text, -99), c.Expected);
    }
}

} // namespace
