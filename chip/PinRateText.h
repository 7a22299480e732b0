#pragma once
// What --verbose says of an FTDI adapter's pin rate.
#include <string>

#include "line/FtdiPinRate.h"

// The pin rate measured, and the SCK it allows, or the safe rate kept when no timing made
// sense; says so when the adapter never opened.
std::string PinRateText(const FtdiPinRate& rate);
