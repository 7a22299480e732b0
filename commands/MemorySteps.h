#pragma once
// The memory steps that the Read, Verify, Blank check and Program commands share, each told as
// an outcome (chip/Outcome.h).
#include <cstdint>

#include "chip/Outcome.h"
#include "commands/MemoryRoutines.h"
#include "commands/ProgrammerHost.h"

// Whether a transfer of count bytes failed: one of no bytes asks nothing of the chip, and
// counts as done whatever it met, as the byte counts of the memory routines always had it.
bool TransferFailed(Outcome transferred, int count);

// VerifyMemory, where a memory that the device cannot read compares nothing and so shows no
// difference (Done).
Outcome CompareMemory(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count);

// The code memory, then the EEPROM, compared with the erased value 0xFF: Done, BlankCheckFailed
// at the first byte that is not erased, or what ended the compare.
Outcome CheckMemoriesBlank(ProgrammerHost& host);
