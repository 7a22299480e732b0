// The fuse box text: the leading hexadecimal number, cut to the fuse's 8 bits, and nothing at all for a
// text that holds no number (so no guessed value ever reaches a fuse).
#include <gtest/gtest.h>

#include <optional>

#include "commands/FuseText.h"

namespace {

struct FuseTextCase {
    const char* Text;
    std::optional<std::uint8_t> Value;
};

class FuseTextTest : public ::testing::TestWithParam<FuseTextCase> {};

TEST_P(FuseTextTest, ReadsTheByteTheBoxAsksFor)
{
    EXPECT_EQ(ParseFuseText(GetParam().Text), GetParam().Value) << '"' << GetParam().Text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, FuseTextTest,
                         ::testing::Values(FuseTextCase{"0F", 0x0F}, FuseTextCase{" 0xe4", 0xE4},
                                           FuseTextCase{"E0", 0xE0}, FuseTextCase{"12zz", 0x12},
                                           FuseTextCase{"-1", 0xFF}, FuseTextCase{"1A5", 0xA5},
                                           FuseTextCase{"\t+0Xff", 0xFF}, FuseTextCase{"", std::nullopt},
                                           FuseTextCase{"   ", std::nullopt},
                                           FuseTextCase{"zz", std::nullopt},
                                           FuseTextCase{"-", std::nullopt}));

}  // namespace
