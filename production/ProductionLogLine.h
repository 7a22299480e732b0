#pragma once
// One line of a production run's log: what became of one chip, as a CSV record that a
// spreadsheet reads (fields quoted where they must be, lines ended by CR LF).
//
// Columns: time_utc (ISO 8601, "2025-03-01T14:05:09Z"), port, device, signature, serial_number
// (decimal), code_crc32 and eeprom_crc32 (of each image as written, serial number included),
// fuse_low, fuse_high, fuse_extended and lock (as read back), result (pass, fail or stopped),
// seconds (the chip's time, "12.345") and failure (why it failed or stopped; empty for a pass).
// A value the run did not get (no EEPROM image, a chip that failed before its fuses were read)
// is an empty field. Byte values and CRCs are hexadecimal after "0x" ("0x1E950F"), which no
// spreadsheet takes for a number: "1E95" would be read as 1 followed by 95 zeros.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ChipResult { Pass, Fail, Stopped };

struct ProductionLogEntry {
    std::int64_t UtcSeconds = 0;  // when the chip was done, in calendar seconds
    std::string Port;
    std::string Device;
    std::optional<std::array<std::uint8_t, 3>> Signature;  // as read, address 0 first
    // The number reserved for the chip: logged also when the chip failed or was stopped, since
    // it is spent either way.
    std::optional<std::uint64_t> SerialNumber;
    std::optional<std::uint32_t> CodeCrc;    // ImageCrc32 of the code image written
    std::optional<std::uint32_t> EepromCrc;  // ImageCrc32 of the EEPROM image written
    std::array<std::optional<std::uint8_t>, 3> Fuses;  // read back: low, high, extended
    std::optional<std::uint8_t> Lock;                  // read back
    ChipResult Result = ChipResult::Fail;
    std::int64_t Milliseconds = 0;  // from the chip found to its line
    std::string Failure;            // UTF-8; may hold commas, quotes and line breaks
};

// The CRC-32 (as zip and PNG use it) of image.
std::uint32_t ImageCrc32(const std::vector<std::uint8_t>& image);

// The header line and an entry's line, each ended by CR LF.
std::string ProductionLogHeader();
std::string ProductionLogLine(const ProductionLogEntry& entry);

// A field as CSV writes it: in double quotes (quotes within doubled) when it holds a comma, a
// double quote, a line break or a blank at either end; as it is otherwise.
std::string CsvField(std::string_view text);
// "2025-03-01T14:05:09Z" for that many seconds after 1970-01-01 00:00:00 UTC.
std::string Iso8601Utc(std::int64_t seconds);

// The records of CSV text (a log file read back, for a front end to show its last lines), each
// a list of fields; a last line without its line end counts. Nothing when a quoted field is
// not closed or a quote stands inside an unquoted field.
std::optional<std::vector<std::vector<std::string>>> ReadCsvRecords(std::string_view text);
