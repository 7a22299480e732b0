#pragma once
// After a chip command: what the line showed when programming mode could not be entered (after
// a failure), then what the link did beyond the command (whatever the outcome), on stderr after
// the command's own message, which stays first.
#include "cli/CliHost.h"
#include "cli/CliOutput.h"

// Writes the diagnosis of host.LastLinkDiagnosis when outcome is a failure that it may explain
// (ToldWithDiagnosis) and the diagnosis names a trouble; then writes the link's notes, and gives
// outcome, or ResetMayBeHeld in place of Done when the chip may still be held in reset. A
// command that failed for the link carries the link's code already (FailedStep).
Outcome ReportLinkTrouble(CliHost& host, const CliOutput& output, Outcome outcome);
