#pragma once
// A programmer that bit-bangs the ISP instructions on a line (the serial cable's control lines,
// an FTDI adapter's pins): the line's channel and the ISP chip access over it, serving the
// session for the programmer's life. The line is routed by its owner (or by a test's resolver).
#include "chip/Programmer.h"
#include "isp/BitBangIsp.h"
#include "isp/IspChipAccess.h"

class Clock;
class ProgrammingSession;
class TSerialLine;

class BitBangProgrammer final : public Programmer {
public:
    // clock: the session's (nullptr: the program clock).
    BitBangProgrammer(ProgrammingSession& session, TSerialLine& line, Clock* clock = nullptr);
    ~BitBangProgrammer() override;

    ChipAccess& Access() override { return Isp; }
    void LetGo() override { Bits.Leave(); }
    BitBangIsp& Channel() { return Bits; }

private:
    ProgrammingSession& Session;
    BitBangIsp Bits;
    IspChipAccess Isp;
};
