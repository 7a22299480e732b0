#pragma once
// Whole-memory transfers between the target and an image: read, write and verify for the code
// memory and the EEPROM. Each routine enters programming mode at its start and leaves it at its
// end, shows the memory name in ProgLbl and advances ProgBar after every byte.
#include <cstdint>

#include "link/Outcome.h"
#include "link/ProgrammerHost.h"

enum class Memory { Code, Data };  // the code memory (flash), the EEPROM

// The outcome of a transfer of count bytes: Done when it ran to its end; NotSupported when the
// device has no instruction for it (nothing is sent); Stopped when a stop request ended it;
// EnterFailure's outcome when programming mode could not be entered; LineFailed when the line
// failed. A write also ends in ChipBusyTooLong when the chip still answered busy at the bound of
// a wait, and a verify in VerifyMismatch at the first byte that differs. Without an image, a
// read or a write of bytes fails (ReadFailed, WriteFailed); a verify compares with the erased
// value 0xFF.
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
