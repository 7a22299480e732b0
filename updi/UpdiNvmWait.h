#pragma once
// Waiting on an NVM controller: the known time of the operation first (slept on the session's
// clock, so that no poll is spent while the controller cannot be done), then polls of its status
// register until the busy flags clear, up to a bound.
#include <cstdint>

#include "chip/Outcome.h"

class UpdiLink;

struct UpdiNvmStatusBits {
    std::uint32_t Address = 0;  // the STATUS register
    std::uint8_t Busy = 0;      // flash and EEPROM busy flags
    std::uint8_t Error = 0;     // the error flag or field
};

// Done, ChipBusyTooLong, NvmFailed, or WriteFailed when the link failed.
Outcome WaitNvmReady(UpdiLink& link, const UpdiNvmStatusBits& status, std::int64_t expectedMicros,
                     int boundMs);
