#pragma once
// How fast an FTDI adapter may change its pins in bit-bang mode for a chip of a given clock, and
// the value for ftdi_set_baudrate that gives that rate.
//
// How that value becomes pin states a second is not settled: read as FTDI states it (16 times
// the UART rate, which libftdi sets at four times the value in bit-bang mode) it is 64 states a
// second per unit; other readings give 16, and measurements about 1. The backend therefore
// opens at a value that is safe under the fastest reading, times a transfer, and derives the
// value from the rate it measured.
#include <cstdint>

#include "chip/ChipClock.h"

// SCK is at least one pin state high and one low. A chip samples SCK with its own clock, so each
// phase must last longer than 2 of its clock cycles below 12 MHz, 3 from 12 MHz on: the pin
// rate must stay strictly below this.
std::int64_t PinRateLimit(int chipClockKHz);
// The rate aimed at: a fifth below the limit, for the tolerance of an RC oscillator and the
// error of the measurement.
std::int64_t TargetPinRate(int chipClockKHz);

// The fastest reading of the rule: pin states a second per unit of the value given.
inline constexpr int FastestStatesPerBaud = 64;
// What libftdi and the chips take in bit-bang mode: the slowest UART rate (divisor 16383) and
// the fastest (3 MBaud), each over libftdi's factor of four.
inline constexpr int SlowestBitBangBaud = 46;
inline constexpr int FastestBitBangBaud = 750'000;

// The value that keeps to TargetPinRate whichever reading the adapter follows: the one to open
// at, and the one to keep when a measurement makes no sense.
int SafeBitBangBaud(int chipClockKHz);
// True when statesPerSecond, measured at baud, is a rate some reading of the rule could give
// (half the slowest to twice the fastest); a transfer timed at no time at all is not.
bool PlausiblePinRate(int baud, std::int64_t statesPerSecond);
// The value that gives TargetPinRate on an adapter that made statesPerSecond at baud (a
// plausible measurement), within what the chips take.
int BitBangBaudFor(int chipClockKHz, int baud, std::int64_t statesPerSecond);

// What the backend chose at its last open.
struct FtdiPinRate {
    int ChipClockKHz = FactoryChipClockKHz;
    int Baud = 0;  // the value given to ftdi_set_baudrate
    // Pin states a second, measured at Baud; 0 when no measurement made sense and the safe
    // value was kept.
    std::int64_t MeasuredStatesPerSecond = 0;
};
