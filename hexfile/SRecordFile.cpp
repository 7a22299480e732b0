#include "hexfile/SRecordFile.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/FileRead.h"
#include "platform/FileReplacement.h"

namespace {

// As for Intel HEX: a 1 MiB image in short records is some MiB of text; far beyond that is no
// chip's image.
constexpr std::uintmax_t MaxSRecordFileBytes = 64u * 1024u * 1024u;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes after "Sn" (count, address, data, checksum), or false when the line is cut short,
// too long for its count, or not hexadecimal.
bool DecodeBytes(std::string_view digits, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (digits.size() < 2 || digits.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int hi = HexDigit(digits[i]);
        const int lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes[0] + 1u == bytes.size();
}

// Address bytes of each record type: S0..S9 (S4 is not defined).
constexpr int AddressBytes[10] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};

void AppendHexByte(std::string& out, unsigned value)
{
    static const char Digits[] = "0123456789ABCDEF";
    out.push_back(Digits[(value >> 4) & 0xF]);
    out.push_back(Digits[value & 0xF]);
}

void AppendRecord(std::string& out, int type, std::uint32_t address, int addressBytes, const std::uint8_t* data,
                  int n)
{
    const unsigned count = static_cast<unsigned>(addressBytes + n + 1);
    unsigned sum = count;
    out.push_back('S');
    out.push_back(static_cast<char>('0' + type));
    AppendHexByte(out, count);
    for (int k = addressBytes - 1; k >= 0; --k) {
        const unsigned b = (address >> (8 * k)) & 0xFF;
        AppendHexByte(out, b);
        sum += b;
    }
    for (int i = 0; i < n; ++i) {
        AppendHexByte(out, data[i]);
        sum += data[i];
    }
    AppendHexByte(out, ~sum & 0xFF);
    out += "\r\n";
}

} // namespace

SRecordAddressSize SRecordAddressSizeForName(const std::string& fileName)
{
    const std::string extension = LowerAsciiText(std::filesystem::path(fileName).extension().string());
    if (extension == ".s19") return SRecordAddressSize::Bits16;
    if (extension == ".s28") return SRecordAddressSize::Bits24;
    if (extension == ".s37") return SRecordAddressSize::Bits32;
    return SRecordAddressSize::Smallest;
}

HexReadResult ReadSRecordFile(const std::string& fileName, std::uint8_t* image, int length)
{
    HexReadResult result;
    const FileReadResult file = ReadWholeFile(fileName, MaxSRecordFileBytes);
    if (file.Problem != FileReadProblem::None)
        return result;
    result.Opened = true;
    const std::uint64_t limit = length > 0 ? static_cast<std::uint64_t>(length) : 0;

    std::string_view text = file.Bytes;
    std::vector<std::uint8_t> bytes;
    std::uint64_t dataRecords = 0;
    bool closedByCount = false;
    while (!text.empty() && !result.EndRecord) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // Every line of an S-record file is a record; anything else means the file is not
        // what it seems, and its data cannot be trusted whole.
        const int type = line.size() >= 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' ? line[1] - '0' : -1;
        if (type < 0 || AddressBytes[type] < 0 || !DecodeBytes(line.substr(2), bytes) ||
            bytes.size() < static_cast<std::size_t>(AddressBytes[type]) + 2) {
            result.ChecksumError = true;
            continue;
        }
        result.RecordFound = true;
        closedByCount = false;
        unsigned sum = 0;
        for (std::uint8_t b : bytes)
            sum += b;
        // A wrong checksum is reported, yet the record is used as it stands, as for Intel HEX.
        if ((sum & 0xFF) != 0xFF)
            result.ChecksumError = true;

        std::uint64_t address = 0;
        for (int k = 0; k < AddressBytes[type]; ++k)
            address = (address << 8) | bytes[1 + static_cast<std::size_t>(k)];
        const std::size_t dataStart = 1 + static_cast<std::size_t>(AddressBytes[type]);
        const std::size_t dataEnd = bytes.size() - 1;
        switch (type) {
        case 1:
        case 2:
        case 3:
            ++dataRecords;
            for (std::size_t i = dataStart; i < dataEnd; ++i, ++address) {
                if (address < limit)
                    image[address] = bytes[i];
                else
                    result.BeyondImage = true;
            }
            break;
        case 5:
        case 6:
            // The count of data records so far: records lost from the middle of the file show.
            // Many files end with it and have no end record; a count that closes the data
            // records is as good an end, and records after it show that it was not the end.
            if (address != dataRecords)
                result.ChecksumError = true;
            closedByCount = true;
            continue;
        case 7:
        case 8:
        case 9:
            result.EndRecord = true;
            break;
        default:
            break;   // S0: a header, whose text says nothing about the image
        }
    }
    if (closedByCount)
        result.EndRecord = true;
    return result;
}

HexWriteResult WriteSRecordFile(const std::string& fileName, const std::uint8_t* image, int length, SRecordAddressSize size)
{
    if (length < 0)
        length = 0;
    const std::uint64_t end = static_cast<std::uint64_t>(length);
    if (size == SRecordAddressSize::Smallest)
        size = end <= 0x10000 ? SRecordAddressSize::Bits16
             : end <= 0x1000000 ? SRecordAddressSize::Bits24 : SRecordAddressSize::Bits32;
    const int dataType = size == SRecordAddressSize::Bits16 ? 1 : size == SRecordAddressSize::Bits24 ? 2 : 3;
    const int addressBytes = dataType + 1;
    // Addresses that do not fit the records' width would wrap round onto the start.
    if (addressBytes < 4 && end > (std::uint64_t{1} << (8 * addressBytes)))
        return {EOVERFLOW};

    std::string out;
    out.reserve(static_cast<std::size_t>(length) / 16 * 48 + 64);
    AppendRecord(out, 0, 0, 2, nullptr, 0);
    std::uint64_t dataRecords = 0;
    for (int a = 0; a < length; a += 16) {
        const int n = std::min(16, length - a);
        const std::uint8_t* block = image + a;
        if (std::all_of(block, block + n, [](std::uint8_t b) { return b == 0xFF; }))
            continue;
        AppendRecord(out, dataType, static_cast<std::uint32_t>(a), addressBytes, block, n);
        ++dataRecords;
    }
    // The count lets a reader see records lost from the middle; past 24 bits none is written.
    if (dataRecords <= 0xFFFF)
        AppendRecord(out, 5, static_cast<std::uint32_t>(dataRecords), 2, nullptr, 0);
    else if (dataRecords <= 0xFFFFFF)
        AppendRecord(out, 6, static_cast<std::uint32_t>(dataRecords), 3, nullptr, 0);
    AppendRecord(out, 10 - dataType, 0, addressBytes, nullptr, 0);
    return {ReplaceFileContents(fileName, out).Error};
}
