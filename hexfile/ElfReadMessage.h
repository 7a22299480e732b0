#pragma once
// The message a refused ELF file gets (English text of section "Default", translated where it
// is shown).
#include "hexfile/ElfFile.h"

inline constexpr const char* ElfNotAvrMessage = "The ELF file is not a program for the AVR.";
inline constexpr const char* ElfNot32BitMessage = "The ELF file is a 64-bit file; AVR programs are 32-bit ELF files.";
inline constexpr const char* ElfDamagedMessage = "The ELF file is damaged or cut short.";
inline constexpr const char* ElfNoContentsMessage = "The ELF file holds nothing to load into a chip.";
inline constexpr const char* NotElfMessage = "The file is not an ELF file.";
// What a program that was read may still ask for in vain, said by the window and the CLI.
inline constexpr const char* ElfForOtherDeviceMessage =
    "The ELF program was built for another device: its signature is not the selected device's";
// A program that gives nothing to the code memory, nor to the EEPROM (fuses or a signature alone,
// as avr-objcopy -j .fuse leaves them): programmed, it would only erase the chip.
inline constexpr const char* NoCodeInFileMessage = "the file holds no code";
inline constexpr const char* LockByteNotALevelMessage =
    "The program's lock byte asks for lock bits that none of the three lock levels writes";

// nullptr when the file was read.
const char* ElfReadFailureMessage(ElfReadProblem problem);
