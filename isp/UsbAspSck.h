#pragma once
// Which SCK a USBasp is given for a chip. A chip samples SCK with its own clock, so each SCK
// phase must last longer than 2 of its clock cycles (3 from 12 MHz on); the fastest option of the
// firmware that keeps to that at the chip clock the host gives is the one to use: a chip still on
// its 1 MHz factory clock gets 187.5 kHz, a 16 MHz crystal chip 1.5 MHz.
#include <cstdint>

#include "usb/UsbAspProtocol.h"

// The shortest and the longest an SCK phase of the option lasts, in cycles of the firmware's
// 12 MHz clock: the hardware SPI's phases are exactly half its period; the software SPI's end
// when the timer has moved on their ticks, so they last between one tick less and their ticks.
std::int64_t ShortestPhaseCycles(const UsbAspSckOption& option);
std::int64_t LongestPhaseCycles(const UsbAspSckOption& option);

// True when every SCK phase of the option is longer than the chip at chipClockKHz needs.
bool SckSuitsChip(const UsbAspSckOption& option, int chipClockKHz);

// The fastest option that suits the chip, among the firmware's (the 3 MHz one only where the
// firmware says it has it); the slowest option when none does.
std::uint8_t UsbAspSckFor(int chipClockKHz, bool has3MHz);
