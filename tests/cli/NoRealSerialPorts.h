#pragma once
// pelorix-cli run in-process in these tests opens its serial adapters (an Arduino as ISP, a
// SerialUPDI adapter) through refusing tty calls, installed for the whole test program before
// any test runs: no test reaches a real tty, whichever port it names.
#include "tests/support/RefusingSerialSyscalls.h"

// The calls installed; a test may count the opens they refused.
RefusingSerialSyscalls& InstalledSerialCalls();
