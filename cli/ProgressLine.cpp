#include "cli/ProgressLine.h"

#include <cstdio>

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
}

ProgressLine::ProgressLine(std::ostream& out, TimeSource now) : Out(out), Now(std::move(now)) {}

void ProgressLine::Start(const std::string& memoryName) {
    Finish();
    MemoryName = memoryName;
    Maximum = 0;
    Position = 0;
    Started = Now();
    Active = true;
}

void ProgressLine::SetMaximum(int maximum) {
    Maximum = maximum;
}

void ProgressLine::SetPosition(int position) {
    if (!Active)
        return;
    Position = position;
    const auto now = Now();
    // The first state and the last byte are always shown; the ones between at a bounded rate.
    if (!Shown || position >= Maximum || now - LastDrawn >= RedrawInterval)
        Draw();
}

void ProgressLine::Finish() {
    if (!Active)
        return;
    Active = false;
    // A memory of which no byte was reported (an empty EEPROM) leaves no line behind.
    if (!Shown)
        return;
    if (Position != DrawnPosition)
        Draw();
    Out << '\n';
    Out.flush();
    Shown = false;
    DrawnLength = 0;
}

void ProgressLine::Draw() {
    const auto now = Now();
    std::string line = Format(MemoryName, Position, Maximum, now - Started);
    // Blank out what is left of a longer previous line.
    const std::size_t length = line.size();
    if (length < DrawnLength)
        line.append(DrawnLength - length, ' ');
    Out << '\r' << line;
    Out.flush();
    DrawnLength = length;
    DrawnPosition = Position;
    LastDrawn = now;
    Shown = true;
}

std::string ProgressLine::Format(const std::string& memoryName, int position, int maximum,
                                 std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const int percent = maximum > 0 ? static_cast<int>(100.0 * position / maximum) : 0;
    const long rate = seconds > 0 ? static_cast<long>(position / seconds) : 0;
    const long whole = static_cast<long>(seconds);
    char text[160];
    std::snprintf(text, sizeof text, "%-10s %3d%%  %d/%d bytes  %ld B/s  %ld:%02ld",
                  memoryName.c_str(), percent, position, maximum, rate, whole / 60, whole % 60);
    return text;
}
