#pragma once
// One stay in programming mode held across the steps of a command, for a part whose link is slow
// to start: each stay on a UPDI part begins with two breaks, SYNCH, the System Information Block,
// the key and a reset (about 50 ms), which a whole-flash job would pay once a step. A classic
// part's steps keep a stay each, every one beginning with a reset of the chip, as the classic
// sequence has them; for it this holds nothing.
//
// Where the stay cannot be entered (a locked chip, a port that does not open), nothing is held and
// the steps make their own stays, which then say why the chip was not reached as they always do.
#include "commands/ProgrammerHost.h"

class CommandStay {
public:
    explicit CommandStay(ProgrammerHost& host);
    // Ends the stay it entered, letting the chip go.
    ~CommandStay();
    CommandStay(const CommandStay&) = delete;
    CommandStay& operator=(const CommandStay&) = delete;

private:
    ProgrammerHost& Host;
    bool Entered = false;
};
