#include "production/ProductionLogLine.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace {

constexpr const char* LineEnd = "\r\n";

std::string Hex(std::uint64_t value, int digits)
{
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int digit = digits - 1; digit >= 0; --digit)
        text += HexDigits[(value >> (4 * digit)) & 0xF];
    return text;
}

template <typename T>
std::string HexOrEmpty(const std::optional<T>& value, int digits)
{
    return value ? Hex(*value, digits) : "";
}

const char* ResultName(ChipResult result)
{
    switch (result) {
    case ChipResult::Pass: return "pass";
    case ChipResult::Fail: return "fail";
    case ChipResult::Stopped: return "stopped";
    }
    return "fail";
}

// Whole numbers only: a decimal point written through the C library would follow the locale,
// and a comma there would split the field.
std::string Seconds(std::int64_t milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    std::string fraction = std::to_string(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

}  // namespace

std::uint32_t ImageCrc32(const std::vector<std::uint8_t>& image)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a length of at most uInt; images are far smaller, but go in pieces all the same.
    const std::uint8_t* data = image.data();
    std::size_t left = image.size();
    while (left > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string CsvField(std::string_view text)
{
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted)
        return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}

std::string Iso8601Utc(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&time, &parts))
        return "";
    char text[80];  // room for any year the system's calendar gives
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string ProductionLogHeader()
{
    return std::string("time_utc,port,device,signature,serial_number,code_crc32,eeprom_crc32,"
                       "fuse_low,fuse_high,fuse_extended,lock,result,seconds,failure") +
           LineEnd;
}

std::string ProductionLogLine(const ProductionLogEntry& entry)
{
    std::string signature;
    if (entry.Signature) {
        const auto& bytes = *entry.Signature;
        signature = Hex(std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2], 6);
    }
    const std::string fields[] = {
        Iso8601Utc(entry.UtcSeconds),
        CsvField(entry.Port),
        CsvField(entry.Device),
        signature,
        entry.SerialNumber ? std::to_string(*entry.SerialNumber) : "",
        HexOrEmpty(entry.CodeCrc, 8),
        HexOrEmpty(entry.EepromCrc, 8),
        HexOrEmpty(entry.Fuses[0], 2),
        HexOrEmpty(entry.Fuses[1], 2),
        HexOrEmpty(entry.Fuses[2], 2),
        HexOrEmpty(entry.Lock, 2),
        ResultName(entry.Result),
        Seconds(entry.Milliseconds),
        CsvField(entry.Failure),
    };
    std::string line = fields[0];
    for (std::size_t k = 1; k < std::size(fields); ++k)
        line += "," + fields[k];
    return line + LineEnd;
}

std::optional<std::vector<std::vector<std::string>>> ReadCsvRecords(std::string_view text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the field began with a quote, now closed
    bool anything = false;   // the record has begun
    auto endField = [&] {
        record.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        record.clear();
        anything = false;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (at + 1 < text.size() && text[at + 1] == '"') {
                field += '"';
                ++at;
            } else {
                quoted = false;
                wasQuoted = true;
            }
            continue;
        }
        anything = true;
        if (c == ',') {
            endField();
        } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            ++at;
            endRecord();
        } else if (c == '\n') {
            endRecord();
        } else if (c == '"') {
            if (!field.empty() || wasQuoted)
                return std::nullopt;
            quoted = true;
        } else {
            if (wasQuoted)
                return std::nullopt;
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (anything)
        endRecord();
    return records;
}
