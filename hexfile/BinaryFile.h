#pragma once
// Raw binary images: the file's bytes as they stand, the first at a given address.
#include <cstdint>
#include <string>

#include "hexfile/HexFile.h"

// Reads fileName into image (length bytes) from address offset on; bytes before offset and
// after the file's end stay as they are. Opened as for Intel HEX; RecordFound and EndRecord
// are true for any file that was read (a raw file has neither records nor an end to miss);
// BeyondImage when the file reaches at or past length (what fits is kept).
HexReadResult ReadBinaryFile(const std::string& fileName, std::uint8_t* image, int length, std::uint32_t offset = 0);
// Writes the whole image to fileName through a temporary file; fails with the system's reason
// when it cannot be written in full (the file that was there stays as it was).
HexWriteResult WriteBinaryFile(const std::string& fileName, const std::uint8_t* image, int length);
