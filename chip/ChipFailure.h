#pragma once
// Why an operation of a chip access failed, as far as the link can tell, for the steps that only
// know that they failed.
#include "chip/ChipHost.h"
#include "chip/Outcome.h"

// The outcome of host.LastLinkDiagnosis when programming mode could not be entered, LineFailed
// when the session's programmer failed since it was last opened; otherwise otherwise, the
// operation's own reason.
Outcome LinkFailure(const ChipHost& host, Outcome otherwise);
// Why the last attempt at programming mode failed: Stopped when the host has a stop request (the
// attempts were not made, or cut short), else the link's diagnosis.
Outcome EnterFailure(const ChipHost& host);
