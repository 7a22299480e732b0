#pragma once
// How long a USBasp may take over a request, as the programmer estimates it from the firmware:
// the SPI bytes each request sends at the SCK in force, the firmware's own waits (a page commit's
// poll of up to 9.8 ms, 9.6 ms after each EEPROM byte), its packets on the bus and the frame a
// transfer waits for. An upper bound, for the timeout of each transfer and for the size of the
// transfers a block is split into, so that a stop is taken between them soon enough.
#include <cstdint>

#include "usb/UsbAspProtocol.h"

// The longest a request with count data bytes (pageSize for a flash write) may take at the option.
std::int64_t UsbAspWorstNanos(UsbAspRequest request, int count, int pageSize, std::uint8_t sckOption);

// The timeout of a transfer of the request: twice the longest it may take, and a second more,
// at the slower of the option and the slow-clock jumper's (which overrides any option asked for).
unsigned UsbAspTimeoutMs(UsbAspRequest request, int count, int pageSize, std::uint8_t sckOption);

// The most bytes of a request's data that take no more than budgetNanos at the option: whole
// pages for a flash write (at least one), at least one byte otherwise; never more than limit.
int UsbAspBytesWithin(UsbAspRequest request, std::int64_t budgetNanos, int pageSize, std::uint8_t sckOption, int limit);
