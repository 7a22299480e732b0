// The chip clock as pelorix-cli takes it (MHz) and as the settings file keeps it (kHz).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "chip/ChipClockSetting.h"
#include "platform/IniFile.h"

namespace {

TEST(ChipClockSetting, MegahertzTextBecomesKilohertzWithinTheAcceptedClocks) {
    const struct {
        const char* Text;
        std::optional<int> KHz;
    } cases[] = {
        {"1", 1'000},      {"16", 16'000},   {"7.3728", std::nullopt}, {"7.372", 7'372},
        {"0.128", 128},    {"0.1", 100},     {"32", 32'000},           {"32.001", std::nullopt},
        {"0.099", std::nullopt}, {"20.", 20'000}, {".5", 500},         {"", std::nullopt},
        {".", std::nullopt}, {"1,5", std::nullopt}, {"-1", std::nullopt}, {"16MHz", std::nullopt},
        {"1.2.3", std::nullopt}, {"99999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseChipClockMHz(c.Text), c.KHz) << '"' << c.Text << '"';

    for (const int kHz : {100, 128, 1'000, 7'372, 16'000, 32'000})
        EXPECT_EQ(ParseChipClockMHz(ChipClockMHzText(kHz)), kHz) << "read back as written";
    EXPECT_EQ(ChipClockMHzText(16'000), "16");
    EXPECT_EQ(ChipClockMHzText(7'370), "7.37");
}

TEST(ChipClockSetting, AStoredClockOutsideTheAcceptedOnesKeepsTheFallback) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "chip-clock-setting.ini";
    for (const auto& [stored, expected] : {std::pair{"16000", 16'000}, std::pair{"99", 1'000},
                                           std::pair{"32001", 1'000}, std::pair{"fast", 1'000}}) {
        std::ofstream(file) << "[ProgramSetting]\nChipClockKHz=" << stored << "\n";
        EXPECT_EQ(LoadChipClockKHz(IniFile(file), 1'000), expected) << stored;
    }
    std::filesystem::remove(file);
}

}  // namespace
