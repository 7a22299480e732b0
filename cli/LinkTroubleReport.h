#pragma once
// After a chip command: what the line showed when programming mode could not be entered (after
// a failure), then what the link did beyond the command (whatever the outcome), on stderr after
// the command's own message, which stays first.
#include "cli/CliHost.h"
#include "cli/CliOutput.h"

// Writes the diagnosis of host.LastLinkDiagnosis when status is a failure and the diagnosis
// names a trouble, and gives the status to exit with: ExitUsageError when the port could not be
// opened (it is something the command line names that cannot be used), status otherwise; then
// writes the link's notes, and gives ExitOperationFailed in place of success when the chip may
// still be held in reset.
int ReportLinkTrouble(CliHost& host, const CliOutput& output, int status);
