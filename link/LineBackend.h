#pragma once
// The lowest seam of the programmer: one serial port's control lines. Every operation reports
// failure (a pulled USB adapter gives EIO), so nothing above mistakes a dead line for data.
#include <string>

class LineBackend {
public:
    virtual ~LineBackend() = default;
    // Opens the port by name, exclusively; false when it cannot be opened.
    virtual bool Open(const std::string& portName) = 0;
    virtual void Close() = 0;
    // Discards pending output and input.
    virtual bool Purge() = 0;
    virtual bool SetDtr(bool on) = 0;    // MOSI
    virtual bool SetRts(bool on) = 0;    // SCK
    virtual bool SetBreak(bool on) = 0;  // RESET held while on
    // CTS (MISO): asserted is set to the present state; false when it cannot be read.
    virtual bool GetCts(bool& asserted) = 0;
};
