#pragma once
// Exit statuses of pelorix-cli, as scripts and Makefiles test them. A run ends in an outcome
// (chip/Outcome.h); ExitStatusFor is the one place that chooses the status for it.
#include "chip/Outcome.h"

enum ExitStatus : int {
    ExitSuccess = 0,
    // The operation did not succeed: the chip failed a check (signature, verify, blank check,
    // erase, read, detect) or did not answer, an image file's contents cannot be used (checksum
    // error, addresses beyond the device's memory), the user stopped the run, or the adapter may
    // still hold the chip in reset.
    ExitOperationFailed = 1,
    // The command line is wrong, or something it names cannot be used: a missing or unreadable
    // file, an output file (standard output too) that cannot be written, an unknown device, no
    // port, a port that cannot be opened.
    ExitUsageError = 2,
};

int ExitStatusFor(Outcome outcome);
