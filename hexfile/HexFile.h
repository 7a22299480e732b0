#pragma once
// Intel HEX images: records 00, 01, 02 and 04 read; 16-byte data records, extended segment
// address records at 64 KiB boundaries and the end record written, CR LF line ends.
#include <cstdint>
#include <string>

struct HexReadResult {
    bool Opened = false;          // a regular file of a sensible size, opened and read
    bool ChecksumError = false;   // a wrong checksum, or a record cut short or not hexadecimal
    bool BeyondImage = false;     // the file addresses bytes at or beyond the image's length
    bool RecordFound = false;     // at least one whole record of hexadecimal digits was read
    bool EndRecord = false;       // the end-of-file record was read
    // The line (counted from 1) of a record that the end of the file cut short: the file ends in
    // the middle of that record, without a line end and without an end record before it. Such a
    // record is left out, and counts here rather than as a ChecksumError. 0 for none.
    int CutLine = 0;
    // True when the file was opened and read to its end record without any of the faults above.
    bool Ok() const { return Opened && RecordFound && EndRecord && !ChecksumError && !BeyondImage && CutLine == 0; }
};

// Reads fileName into image (length bytes); bytes the file does not address stay as they are.
// A record with a wrong checksum is applied all the same; one cut short or not hexadecimal is
// left out. Either makes ChecksumError true. Anything but a regular file (a FIFO, a device) and
// a file far larger than any chip's image could need are not read at all (Opened false).
HexReadResult ReadHexFile(const std::string& fileName, std::uint8_t* image, int length);
// The longest image an Intel HEX file of ours can hold: what segment addressing reaches.
inline constexpr int MaxHexImageBytes = 0x100000;

struct HexWriteResult {
    int Error = 0;  // an errno value; 0 when the file is written
    bool Ok() const { return Error == 0; }
    explicit operator bool() const { return Ok(); }
};

// Writes image (length bytes) to fileName, replacing it whole through a temporary file. Fails
// with the system's reason when it cannot be created or written in full (the file that was
// there stays as it was), and with EFBIG when the image is longer than MaxHexImageBytes (then
// no file is touched).
HexWriteResult WriteHexFile(const std::string& fileName, const std::uint8_t* image, int length);
