#pragma once
// Motorola S-records: S0 headers, S1/S2/S3 data with 16-, 24- and 32-bit addresses, S5/S6
// record counts and S7/S8/S9 ends read, every checksum checked. Written: an S0 header,
// 16-byte data records (blocks that are all erased left out), the count and the end record.
#include <cstdint>
#include <string>

#include "hexfile/HexFile.h"

// The address width of the data records written.
enum class SRecordAddressSize {
    Smallest,   // S1, S2 or S3: the narrowest that reaches the whole image
    Bits16,     // S1 records, with S9 at the end (the .s19 kind)
    Bits24,     // S2 records, with S8 (.s28)
    Bits32,     // S3 records, with S7 (.s37)
};

// The width a file name asks for: .s19, .s28 and .s37 name theirs, anything else the smallest.
SRecordAddressSize SRecordAddressSizeForName(const std::string& fileName);

// Reads fileName into image (length bytes); bytes the file does not address stay as they are.
// The result's fields mean what they mean for an Intel HEX file: ChecksumError also covers a
// record that is cut short, not hexadecimal, of an unknown type, or a count record that does
// not match the data records before it. EndRecord: an S7, S8 or S9 record, or a count record
// as the file's last record (many files end so, without an end record).
HexReadResult ReadSRecordFile(const std::string& fileName, std::uint8_t* image, int length);
// Writes image to fileName through a temporary file; fails with the system's reason when it
// cannot be written in full, and with EOVERFLOW when the image does not fit the addresses asked
// for (then no file is touched).
HexWriteResult WriteSRecordFile(const std::string& fileName, const std::uint8_t* image, int length,
                      SRecordAddressSize size = SRecordAddressSize::Smallest);
