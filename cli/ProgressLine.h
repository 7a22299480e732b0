#pragma once
// The progress of a memory transfer as one line on a terminal: memory name, percent, bytes per
// second and elapsed time, redrawn in place with a carriage return. Redraws are limited to about
// ten a second, because a bit-banged byte takes well under a millisecond on the simulator and a
// terminal cannot keep up with a redraw per byte.
//
// It is fed what the window's progress bar is fed. The bar's steps are not always bytes (the
// code memory's verify counts words), so the bytes shown are the bar's fraction of the memory's
// size.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

class ProgressLine {
public:
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;

    // out: the terminal; now: real time, for the rate and the elapsed time shown.
    ProgressLine(std::ostream& out, TimeSource now);

    // A new memory of memoryBytes bytes (0 when unknown: the bar's maximum is taken); ends the
    // line of the previous one.
    void Start(const std::string& memoryName, int memoryBytes);
    void SetMaximum(int maximum);
    void SetPosition(int position);
    // Ends the current line, if one is shown, with its last state.
    void Finish();

    // The line for a state, without the carriage return.
    static std::string Format(const std::string& memoryName, long long doneBytes, long long totalBytes,
                              std::chrono::steady_clock::duration elapsed);

private:
    void Draw();

    std::ostream& Out;
    TimeSource Now;
    std::string MemoryName;
    int MemoryBytes = 0;
    int Maximum = 0;
    int Position = 0;
    std::chrono::steady_clock::time_point Started;
    std::chrono::steady_clock::time_point LastDrawn;
    bool Active = false;  // a memory has been started and its line not ended
    bool Shown = false;   // its line is on the terminal
    std::size_t DrawnLength = 0;
    int DrawnPosition = -1;
};
