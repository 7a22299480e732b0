#include "chip/ChipClockSetting.h"

#include <cctype>

#include "chip/ChipClock.h"
#include "platform/IniFile.h"

namespace {

bool Accepted(long long kHz) { return kHz >= SlowestChipClockKHz && kHz <= FastestChipClockKHz; }

}  // namespace

int LoadChipClockKHz(const IniFile& ini, int fallback) {
    const int stored = ini.ReadInteger(ChipClockSection, ChipClockKey, fallback);
    return Accepted(stored) ? stored : fallback;
}

std::optional<int> ParseChipClockMHz(const std::string& text) {
    long long kHz = 0;
    int decimals = -1;  // -1 before the dot
    bool digits = false;
    for (const char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 && decimals < 3 && kHz < 1'000'000'000) {
            kHz = kHz * 10 + (c - '0');
            digits = true;
            if (decimals >= 0) ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    for (int scale = decimals < 0 ? 0 : decimals; scale < 3; ++scale) kHz *= 10;
    if (!Accepted(kHz)) return std::nullopt;
    return static_cast<int>(kHz);
}

std::string ChipClockMHzText(int chipClockKHz) {
    std::string text = std::to_string(chipClockKHz / 1000);
    std::string fraction = std::to_string(1000 + chipClockKHz % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}
