#pragma once
// Whole-memory transfers of the ISP chip access between the target and an image: read, write
// and verify for the code memory and the EEPROM. Each routine enters programming mode at its
// start and leaves it at its end, shows the memory on the host and advances its progress after
// every byte.
#include <cstdint>

#include "chip/ChipAccess.h"
#include "chip/ChipHost.h"
#include "chip/Outcome.h"
#include "device/Memory.h"

// The outcome of a transfer of count bytes: Done when it ran to its end; NotSupported when the
// device has no instruction for it, or the memory is not one the ISP instructions reach
// (nothing is sent); Stopped when a stop request ended it; EnterFailure's outcome when
// programming mode could not be entered; LineFailed when the line failed. A write also ends in
// ChipBusyTooLong when the chip still answered busy at the bound of a wait, and a verify in
// VerifyMismatch at the first byte that differs. Without an image, a read or a write of bytes
// fails (ReadFailed, WriteFailed); a verify compares with the erased value 0xFF.
// A write leaves out the pages (or bytes) of 0xFF only where erased says the chip was erased.
Outcome ReadMemoryBytes(ChipHost& host, Memory memory, std::uint8_t* image, int count);
Outcome WriteMemoryBytes(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                         const ErasedBeforeWrite& erased);
Outcome VerifyMemoryBytes(ChipHost& host, Memory memory, const std::uint8_t* image, int count);
