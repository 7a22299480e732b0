#pragma once
// An FTDI adapter's synchronous bit-bang on the serial line, for one run of pelorix-cli whose
// port is an adapter's name.
#include <string>

#include "link/FtdiLineBackend.h"

class FtdiLine {
public:
    FtdiLine();
    ~FtdiLine();
    FtdiLine(const FtdiLine&) = delete;
    FtdiLine& operator=(const FtdiLine&) = delete;

    // What the adapter chose at its last open (Baud 0 when it never opened).
    const FtdiPinRate& PinRate() const { return Backend.PinRate(); }

private:
    FtdiLineBackend Backend;
};

// The pin rate for --verbose: measured, and the SCK it allows, or the safe rate kept when no
// timing made sense; says so when the adapter never opened.
std::string PinRateText(const FtdiPinRate& rate);
