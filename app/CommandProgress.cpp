#include "app/CommandProgress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/Clock.h"
#include "platform/TextPlaceholder.h"

namespace {

// Below this the rate says little: the entering of programming mode and the first pages would
// make a first estimate jump about.
constexpr std::int64_t RateAfterMicros = 1'000'000;

}  // namespace

CommandProgress::CommandProgress(Translator translate) : Translate(std::move(translate)) {}

void CommandProgress::Clear() {
    Mode.clear();
    Memory.clear();
    Maximum = Position = 0;
    Transferring = false;
    FirstPosition.reset();
}

void CommandProgress::SetMode(const std::string& text) {
    Mode = text;
    Memory.clear();
    Transferring = false;
    FirstPosition.reset();
}

void CommandProgress::SetMemory(const std::string& text) {
    Memory = text;
    Transferring = true;
    Position = 0;
    FirstPosition.reset();
}

void CommandProgress::SetMaximum(int maximum) {
    Maximum = std::max(maximum, 0);
    FirstPosition.reset();
}

void CommandProgress::SetPosition(int position) {
    Position = position;
    NowMicros = ProgramClock().NowMicroseconds();
    if (position == 0) {
        FirstPosition.reset();
    } else if (!FirstPosition) {
        FirstPosition = position;
        FirstMicros = NowMicros;
    }
}

bool CommandProgress::IsText(const std::string& shown, const char* english) const {
    return shown == Translate(english);
}

std::string CommandProgress::StepText() const {
    if (Memory.empty()) return Mode;
    const bool code = IsText(Memory, "CodeMemory");
    if (!code && !IsText(Memory, "DataMemory")) return Mode;
    if (IsText(Mode, "Read Device")) return code ? Translate("Reading code memory") : Translate("Reading EEPROM");
    if (IsText(Mode, "Program Device")) return code ? Translate("Writing code memory") : Translate("Writing EEPROM");
    if (IsText(Mode, "Verify Device"))
        return code ? Translate("Verifying code memory") : Translate("Verifying EEPROM");
    if (IsText(Mode, "Blank Check"))
        return code ? Translate("Blank-checking code memory") : Translate("Blank-checking EEPROM");
    return Mode;
}

std::string CommandProgress::PercentText() const {
    if (!Transferring || Maximum <= 0) return {};
    const double percent = 100.0 * std::clamp(Position, 0, Maximum) / Maximum;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", percent);
    return text;
}

std::string CommandProgress::TimeLeftText() const {
    if (!Transferring || !FirstPosition || Maximum <= 0) return {};
    const std::int64_t elapsed = NowMicros - FirstMicros;
    const int done = Position - *FirstPosition;
    if (elapsed < RateAfterMicros || done <= 0) return {};
    const int left = std::max(Maximum - Position, 0);
    const auto leftMicros = static_cast<std::int64_t>(static_cast<double>(elapsed) * left / done);
    return WithPlaceholder(Translate("%1 left"), DurationText(leftMicros));
}

std::string DurationText(std::int64_t microseconds, bool tenths) {
    microseconds = std::max<std::int64_t>(microseconds, 0);
    char text[32];
    if (tenths && microseconds < 59'950'000) {
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(microseconds) / 1e6);
        return text;
    }
    const long long seconds = (microseconds + 500'000) / 1'000'000;
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%lld s", seconds);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}
