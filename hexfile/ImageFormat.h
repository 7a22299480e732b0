#pragma once
// Which kind of image file a name holds, and the reading and writing of the memory-image kinds
// through one call.
#include <cstdint>
#include <string>

#include "hexfile/HexFile.h"

enum class ImageFormat { IntelHex, SRecord, Binary, Elf };

// The kind of file to read: by its contents where they say it (the ELF magic, a first record
// "S0".."S9" or ":"), else by the name: ".bin" is binary. A ".bin" name wins over a text-like
// start, since a raw image may begin with any bytes; an ELF file is an ELF file whatever its
// name. Anything else (and a file that cannot be read) is taken for Intel HEX, whose reader
// then says what is wrong with it.
ImageFormat ImageFormatOfFile(const std::string& fileName);
// The kind of file to write, by the name alone: ".srec", ".s19", ".s28", ".s37" S-records,
// ".bin" binary, ".elf" ELF, anything else Intel HEX.
ImageFormat ImageFormatForName(const std::string& fileName);

// Reads a memory image of the given kind (not Elf: an ELF file holds several memories and
// goes through ReadElfFile). binaryOffset: where a binary file's first byte goes.
HexReadResult ReadMemoryImageFile(const std::string& fileName, ImageFormat format, std::uint8_t* image,
                                  int length, std::uint32_t binaryOffset = 0);
// Writes image in the kind its name asks for; false when it cannot be written, and always for
// an ".elf" name (a chip's memory read back is no linked program).
HexWriteResult WriteMemoryImageFile(const std::string& fileName, const std::uint8_t* image, int length);
