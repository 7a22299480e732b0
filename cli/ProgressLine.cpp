#include "cli/ProgressLine.h"

#include <cstdio>

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
}

ProgressLine::ProgressLine(std::ostream& out, TimeSource now) : Out(out), Now(std::move(now)) {}

void ProgressLine::Start(const std::string& memoryName, int memoryBytes) {
    Finish();
    MemoryName = memoryName;
    MemoryBytes = memoryBytes;
    Maximum = 0;
    Position = 0;
    Started = Now();
    Active = true;
}

void ProgressLine::SetMaximum(int maximum) {
    Maximum = maximum;
}

void ProgressLine::SetPosition(int position) {
    // Nothing to show before the routine knows how far it goes.
    if (!Active || Maximum <= 0)
        return;
    // A verify that finds a difference sets the bar back to 0: the line keeps where it stopped.
    if (position == 0 && Position > 0)
        return;
    Position = position;
    // The first state and the last step are always shown; the ones between at a bounded rate.
    if (!Shown || position >= Maximum || Now() - LastDrawn >= RedrawInterval)
        Draw();
}

void ProgressLine::Finish() {
    if (!Active)
        return;
    Active = false;
    // A memory of which no step was reported (an EEPROM left alone) leaves no line behind.
    if (!Shown)
        return;
    // The reading routines leave the bar at their last index, one short of the maximum.
    if (Position == Maximum - 1)
        Position = Maximum;
    if (Position != DrawnPosition)
        Draw();
    Out << '\n';
    Out.flush();
    Shown = false;
    DrawnLength = 0;
}

void ProgressLine::Draw() {
    const auto now = Now();
    const long long total = MemoryBytes > 0 ? MemoryBytes : Maximum;
    const long long done = Maximum > 0 ? static_cast<long long>(Position) * total / Maximum : 0;
    std::string line = Format(MemoryName, done, total, now - Started);
    // Blank out what is left of a longer previous state of this line.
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

std::string ProgressLine::Format(const std::string& memoryName, long long doneBytes, long long totalBytes,
                                 std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const int percent = totalBytes > 0 ? static_cast<int>(100 * doneBytes / totalBytes) : 0;
    const long long rate = seconds > 0 ? static_cast<long long>(doneBytes / seconds) : 0;
    const long long whole = static_cast<long long>(seconds);
    char text[200];
    std::snprintf(text, sizeof text, "%-10s %3d%%  %lld/%lld bytes  %lld B/s  %lld:%02lld", memoryName.c_str(),
                  percent, doneBytes, totalBytes, rate, whole / 60, whole % 60);
    return text;
}
