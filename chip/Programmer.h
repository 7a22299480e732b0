#pragma once
// A programmer opened for one session: it owns its transport (a line and its backends, a USB
// device handle, a serial port) and the chip access over it, and serves its session as long as
// it lives. OpenProgrammer (chip/OpenProgrammer.h) makes one from the user's choice.
#include <string>
#include <vector>

class ChipAccess;

class Programmer {
public:
    virtual ~Programmer() = default;
    Programmer() = default;
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    virtual ChipAccess& Access() = 0;
    // Closes the transport and lets the chip go, telling no host: for the way out of a program
    // whose last command could not.
    virtual void LetGo() = 0;
    // What the programmer chose at its last opening (an adapter's pin rate, a clock), in English
    // lines for --verbose; none where there is nothing to tell.
    virtual std::vector<std::string> Notes() { return {}; }
};
