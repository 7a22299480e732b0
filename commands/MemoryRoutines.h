#pragma once
// Whole-memory transfers between the chip and an image as the commands make them, through the
// session's chip access: read, write and verify for the code memory and the EEPROM. Each
// enters programming mode at its start and leaves it at its end, shows the memory in ProgLbl
// and advances ProgBar after every byte. A write leaves out the blank pages (or bytes) of an
// erased chip when the configuration dialog's erase option is on, read at each page start.
#include <cstdint>

#include "chip/Outcome.h"
#include "commands/ProgrammerHost.h"
#include "device/Memory.h"

// The outcome of a transfer of count bytes (see ChipAccess): Done when it ran to its end;
// NotSupported when the chip has no way to do it (nothing is sent); Stopped; the link's reason;
// ChipBusyTooLong; VerifyMismatch at the first byte that differs. Without an image, a read or a
// write of bytes fails (ReadFailed, WriteFailed); a verify compares with the erased value 0xFF.
Outcome ReadMemory(ProgrammerHost& host, Memory memory, std::uint8_t* image, int count);
Outcome WriteMemory(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count);
Outcome VerifyMemory(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count);

// The byte count when the memory was read; 0 when it cannot be read or programming mode fails.
int ReadCodeMemory(ProgrammerHost& host, std::uint8_t* image, int count);
int ReadDataMemory(ProgrammerHost& host, std::uint8_t* image, int count);
// The byte count when the routine ran to its end; 0 when the memory cannot be written or
// programming mode fails.
int WriteCodeMemory(ProgrammerHost& host, const std::uint8_t* image, int count);
int WriteDataMemory(ProgrammerHost& host, const std::uint8_t* image, int count);
// True when every byte compared equals the image (or 0xFF with no image); also true when the
// memory cannot be read.
bool VerifyCodeMemory(ProgrammerHost& host, const std::uint8_t* image, int count);
bool VerifyDataMemory(ProgrammerHost& host, const std::uint8_t* image, int count);
