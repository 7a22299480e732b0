#pragma once
// The words for a port that could not be opened: the one place that says why and what to do,
// for every kind of port. An FTDI adapter that named its own reason is told in its own terms
// (a udev rule, not the serial ports' group; a chip that does not bit-bang); every other port
// by the reason all line backends share.
#include <string>

#include "chip/FtdiOpenFailure.h"
#include "chip/PortOpenFailure.h"

// The English text (section "Default"): the adapter's when adapterFailure is not None, else
// failure's.
std::string PortOpenFailureMessage(PortOpenFailure failure, FtdiOpenFailure adapterFailure);
