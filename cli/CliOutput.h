#pragma once
// Where pelorix-cli writes: results on stdout, errors on stderr with the program's name in front,
// as command-line tools do so that a script's log says who complained.
#include <ostream>
#include <string>

#include "chip/Outcome.h"

struct CliOutput {
    std::ostream& Out;
    std::ostream& Err;

    // Writes text on stdout and gives Done.
    Outcome Succeed(const std::string& text) const;
    // Writes text on stderr and gives outcome.
    Outcome Fail(Outcome outcome, const std::string& text) const;
    // Writes text on stderr as Fail does, for what is told without failing the run (a notice,
    // what the link did).
    void Note(const std::string& text) const;
    // The end of a run that exits with status: flushes stdout and gives status, or, when what
    // was written there did not all arrive (a full disk, a device that refuses), says so on
    // stderr and gives the status of an output that was not written in place of success: a
    // script must not take a result it never got for one.
    int Finish(int status) const;
};
