#pragma once
// What the main window shows of a running command: the step ("Writing code memory"), the
// percentage done and the time left, worked out from the rate so far. It is fed what the
// programmer host is told (the command's mode, the memory in transfer, the bar's maximum and
// position), and reads the program clock, so that tests drive the time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CommandProgress {
public:
    // translate: the window's lookup of an English text (section "Default").
    using Translator = std::function<std::string(const std::string&)>;
    explicit CommandProgress(Translator translate);

    // Nothing to show: before a command, and once it has ended.
    void Clear();
    // The command's mode ("Program Device"), translated; a new mode has no memory in transfer yet.
    void SetMode(const std::string& text);
    // The memory in transfer ("CodeMemory"), translated; a transfer starts over.
    void SetMemory(const std::string& text);
    void SetMaximum(int maximum);
    // Position 0 starts the transfer over (a new memory, or a verify that ended early).
    void SetPosition(int position);

    // The step: the mode with the memory in transfer ("Writing code memory"), the mode alone
    // while none is; a pair the window does not know shows the mode as it came.
    std::string StepText() const;
    // "42.3%" of the transfer; empty while none runs.
    std::string PercentText() const;
    // "1:20 left", once the transfer has run long enough to have a rate; empty before.
    std::string TimeLeftText() const;

private:
    bool IsText(const std::string& shown, const char* english) const;

    Translator Translate;
    std::string Mode;
    std::string Memory;
    int Maximum = 0;
    int Position = 0;
    bool Transferring = false;
    // The first position of the transfer and when it was reported: the rate is taken from there,
    // leaving out the entering of programming mode before it.
    std::optional<int> FirstPosition;
    std::int64_t FirstMicros = 0;
    std::int64_t NowMicros = 0;
};

// A duration as the window shows it: "12 s" under a minute ("12.3 s" with tenths), "1:05" in
// minutes and seconds, "2:01:05" with hours.
std::string DurationText(std::int64_t microseconds, bool tenths = false);
