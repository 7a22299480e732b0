#pragma once
// How fast an FTDI adapter may change its pins in bit-bang mode for a chip of a given clock, and
// the value for ftdi_set_baudrate that gives that rate.
//
// How that value becomes pin states a second is not settled: read as FTDI states it (16 times
// the UART rate, which libftdi sets at four times the value in bit-bang mode) it is 64 states a
// second per unit; other readings give 16, and measurements about 1. Every reading follows the
// rate the chip's divisor makes. The backend therefore opens an adapter it has not timed yet at
// a value that is safe under the fastest reading, times a transfer, and from then on derives the
// value for any chip clock from the rate it measured, among the values the chip's divisors make
// (line/FtdiBaudRate).
#include <cstdint>

#include "chip/ChipClock.h"
#include "line/FtdiBaudRate.h"
#include "line/FtdiTimedRates.h"

// SCK is at least one pin state high and one low. A chip samples SCK with its own clock, so each
// phase must last longer than 2 of its clock cycles below 12 MHz, 3 from 12 MHz on: the pin
// rate must stay strictly below this.
std::int64_t PinRateLimit(int chipClockKHz);
// The rate aimed at: a fifth below the limit, for the tolerance of an RC oscillator and the
// error of the measurement.
std::int64_t TargetPinRate(int chipClockKHz);

// The fastest reading of the rule: pin states a second per unit of the value given, and per baud
// of the UART rate the chip makes (libftdi's four times the value).
inline constexpr int FastestStatesPerBaud = 64;
inline constexpr int FastestStatesPerUartBaud = FastestStatesPerBaud / 4;

// The value that keeps to TargetPinRate whichever reading the adapter follows: the one to open
// an adapter not timed yet at, and the one to keep when a timing makes no sense.
int SafeBitBangBaud(FtdiChipType type, int chipClockKHz);
// True when statesPerSecond, measured at baud, is a rate some reading of the rule could give
// (half the slowest to twice the fastest); a transfer timed at no time at all is not.
bool PlausiblePinRate(int baud, std::int64_t statesPerSecond);
// The fastest value whose pin rate keeps to TargetPinRate on an adapter whose timing gave timed
// (a plausible measurement): never faster, and as slow as the chip goes when even its slowest
// value would be too fast.
int BitBangBaudFor(FtdiChipType type, int chipClockKHz, const FtdiTimedRate& timed);
// The pin states a second that baud gives on that adapter, rounded to the nearest.
std::int64_t PinRateAt(FtdiChipType type, int baud, const FtdiTimedRate& timed);

// What the backend chose at its last open.
struct FtdiPinRate {
    int ChipClockKHz = FactoryChipClockKHz;
    int Baud = 0;  // the value given to ftdi_set_baudrate
    // Pin states a second at Baud by the adapter's timing; 0 when no timing made sense and the
    // safe value was kept.
    std::int64_t MeasuredStatesPerSecond = 0;
    // The value the timing was made at: Baud itself, or another where the rate at Baud was
    // derived from a timing made earlier (the adapter is timed once).
    int TimedBaud = 0;
};
