#pragma once
// The chip clock as the settings file keeps it (kHz in the window's section "ProgramSetting",
// which pelorix-cli reads too) and as the command line gives it (MHz).
#include <optional>
#include <string>

class IniFile;

inline constexpr const char* ChipClockSection = "ProgramSetting";
inline constexpr const char* ChipClockKey = "ChipClockKHz";

// The stored chip clock in kHz; fallback when the key is absent, not an integer or outside the
// clocks the settings accept.
int LoadChipClockKHz(const IniFile& ini, int fallback);
// "16", "7.3728", "0.128": MHz with at most three decimals (a dot, whatever the locale), within
// the clocks the settings accept; nothing for any other text.
std::optional<int> ParseChipClockMHz(const std::string& text);
// kHz as MHz for people to read: "1", "7.373", "0.128".
std::string ChipClockMHzText(int chipClockKHz);
