#include "device/DeviceParams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string Text;
    std::int32_t Default;
    std::uint32_t Expected;
};

TEST(ParseValueList, Table)
{
    const Case cases[] = {
        // Plain values.
        {"1024", 0, 1024},
        {"4", 0, 4},
        {"$400", 0, 0x400},
        {"0x2000", 0, 8192},
        {"-1", 0, 0xFFFFFFFFu},
        // Byte lists in sending order.
        {"$1E,$90,$01", 0, 0x01901E},
        {"$1E,$93,$07", 0, 0x07931E},
        {"$AC,$53", 0, 0x53AC},
        {"$F0,$00", 0, 0xF0},
        {"$AC, $53", 0, 0x53AC},       // "%X" skips the blank after the comma
        {"172,83", 0, 0x53AC},
        {"172 ,83", 0, 0x5300},        // "172 " ends in a blank: that item is 0
        {"1, 10", 0, 0x0A01},          // leading blanks are fine for decimal items
        {"0x10,x10,X10", 0, 0x101010},
        // Items are added, with carries and wrap-around.
        {"256,1", 0, 0x200},
        {"$1,$2,$3,$4,$5", 0, 0x04030206},
        {"$FF,$FF,$FF,$FF", 0, 0xFFFFFFFFu},
        {"$FF,$FF,$FF,$FF,$01", 0, 0},
        // Empty items and commas.
        {",$53", 0, 0x5300},           // an empty first item counts
        {"$AC,,$01", 0, 0x0100AC},
        {"$AC,", 0, 0xAC},             // a trailing comma adds nothing
        {",", 7, 0},                   // one empty item: 0, not the default
        // Trimming and the default.
        {"", 1024, 1024},
        {"   ", 64, 64},
        {"\t\r\n \x01", -5, 0xFFFFFFFBu},
        {" \t$1E,$90\r", 0, 0x901E},
        // What "$" items read.
        {"x$1F", 0, 0x1F},             // text before "$" is ignored
        {"$1Fzz", 0, 0x1F},            // text after the digits is ignored
        {"$0x1F", 0, 0x1F},
        {"$zz", 0, 0},
        {"$", 0, 0},
        {"$-1", 0, 0xFFFFFFFFu},
        {"$$10", 0, 0},                // after the first "$" comes "$10": no digit
        // Decimal items that do not parse count as 0.
        {"8K", 1024, 0},
        {"4294967296", 0, 0},
        {"1.5,2", 0, 0x200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.Text + "\"");
        EXPECT_EQ(static_cast<std::uint32_t>(ParseValueList(c.Text, c.Default)), c.Expected);
    }
}

} // namespace
