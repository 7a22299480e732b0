#pragma once
// The image files of read, program and verify (Intel HEX, S-records, binary, ELF programs),
// against the images sized from the device.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hexfile/ElfFile.h"

#include "cli/CliOutput.h"

using CliTranslator = std::function<std::string(const std::string& english)>;

// Fills image (erased first) from file; Done, or the failure after reporting it: FileUnreadable
// for a file that cannot be opened; FileMalformed for a checksum error, a malformed record or
// bytes beyond the device's memory (the chip is left alone either way).
// memoryName: "code memory" or "EEPROM", for the message and for the part of an ELF program
// that is taken. The format is found from the file (see ImageFormatOfFile); binaryOffset: where
// a binary file's first byte goes.
Outcome LoadImageFile(const std::string& file, std::vector<std::uint8_t>& image, const std::string& memoryName,
                      const CliOutput& output, const CliTranslator& translate, std::uint32_t binaryOffset = 0);

// The contents of file when it is an ELF program that can be read, else nothing.
std::optional<ElfContents> ElfProgramContents(const std::string& file);

inline constexpr const char* FusesLeftAloneMessage =
    "the program's fuses and lock byte were not written (--fuses-from-file writes them)";
inline constexpr const char* NoFusesInFileMessage = "--fuses-from-file: the file is no ELF program with fuses or a lock byte";
inline constexpr const char* NoUserRowMessage = "This device has no user row";
inline constexpr const char* ElfNotWrittenMessage =
    "An ELF file cannot be written; name the file .hex, .srec, .s19, .s28, .s37 or .bin";

// True when file can be created or replaced: checked before a read so that a long read of the
// chip is not lost to a mistyped directory. False, never an exception, for a path that cannot
// be examined.
bool OutputPlaceExists(const std::string& file);

// Writes image to file in the format its name says (Intel HEX unless .srec, .s19, .s28, .s37 or
// .bin); Done, or FileNotWritten after reporting "File Save Error".
Outcome SaveImageFile(const std::string& file, const std::vector<std::uint8_t>& image, const CliOutput& output,
                      const CliTranslator& translate);
