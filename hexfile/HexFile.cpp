#include "hexfile/HexFile.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileRead.h"
#include "platform/FileReplacement.h"

namespace {

constexpr std::size_t LinePieceChars = 255;   // what a 256-character buffer holds besides the terminator
// The longest record: 255 data bytes, with length, address, type and checksum, after the colon.
constexpr std::size_t MaxRecordChars = 1 + 2 * (255 + 5);
// A record line may carry blanks after its checksum; beyond this it is no record.
constexpr std::size_t MaxRecordLineChars = 2 * MaxRecordChars;
// A 1 MiB image (all that segment addressing reaches) in one-byte records is about 15 MiB of
// text; a file far beyond that is no chip's image, picked by mistake.
constexpr std::int64_t MaxHexFileBytes = 64 * 1024 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte written as two hex digits at position pos of the line, or -1 when the line ends
// before them or they are not hex digits.
int HexByteAt(std::string_view line, std::size_t pos)
{
    if (pos + 2 > line.size()) return -1;
    int hi = HexDigit(line[pos]);
    int lo = HexDigit(line[pos + 1]);
    if (hi < 0 || lo < 0) return -1;
    return hi * 16 + lo;
}

class HexRecordReader {
public:
    HexRecordReader(std::uint8_t* image, int length)
        : Image(image), Length(length > 0 ? static_cast<std::uint64_t>(length) : 0)
    {
    }

    // Applies one line piece (line end removed). Returns false at the end-of-file record.
    // lineEnded: a line end followed the piece; lineNumber: its line, counted from 1.
    bool ApplyLine(std::string_view line, bool lineEnded, int lineNumber)
    {
        if (line.empty() || line[0] != ':')
            return true;

        // Every byte the length field announces must be on the line and readable; a record that
        // is cut short or garbled cannot be trusted, so it is reported and left out.
        int n = HexByteAt(line, 1);
        if (n < 0) {
            LeaveOut(line, 1, lineEnded, lineNumber);
            return true;
        }
        std::uint8_t bytes[255 + 5];
        unsigned sum = 0;
        for (int k = 0; k < n + 5; ++k) {
            const std::size_t pos = 1 + 2 * static_cast<std::size_t>(k);
            int b = HexByteAt(line, pos);
            if (b < 0) {
                LeaveOut(line, pos, lineEnded, lineNumber);
                return true;
            }
            bytes[k] = static_cast<std::uint8_t>(b);
            sum += static_cast<unsigned>(b);
        }
        Result.RecordFound = true;
        // A wrong checksum is reported, yet the record is used as it stands.
        if ((sum & 0xFF) != 0)
            Result.ChecksumError = true;
        // Anything but blanks after the checksum is more records run together (a file with
        // CR-only line ends, for one): they would be lost without a word, so the load fails.
        const std::size_t end = 1 + 2 * (static_cast<std::size_t>(n) + 5);
        if (line.find_first_not_of(" \t", end) != std::string_view::npos)
            Result.ChecksumError = true;

        const std::uint8_t* data = bytes + 4;
        switch (bytes[3]) {
        case 0x00: {
            std::uint64_t offset = (static_cast<unsigned>(bytes[1]) << 8) | bytes[2];
            std::uint64_t base = Upper * 65536 + Segment * 16 + offset;
            for (int i = 0; i < n; ++i) {
                std::uint64_t address = base + static_cast<unsigned>(i);
                if (address < Length)
                    Image[address] = data[i];
                else
                    Result.BeyondImage = true;
            }
            return true;
        }
        case 0x01:
            Result.EndRecord = true;
            return false;
        case 0x02:
        case 0x04: {
            // The base is the first two data bytes; a record without them has nothing to give.
            if (n < 2) {
                Result.ChecksumError = true;
                return true;
            }
            std::uint64_t value = (static_cast<unsigned>(data[0]) << 8) | data[1];
            (bytes[3] == 0x02 ? Segment : Upper) = value;
            return true;
        }
        default:
            return true;
        }
    }

    HexReadResult Result;

private:
    // A record that cannot be read from position pos on. Where the file ends in it (no line end
    // follows) and all it has are hex digits, the file was cut there: a cause of its own, which
    // a user can act on. Anything else is a garbled record.
    void LeaveOut(std::string_view line, std::size_t pos, bool lineEnded, int lineNumber)
    {
        const bool digitsOnly =
            std::all_of(line.begin() + 1, line.end(), [](char c) { return HexDigit(c) >= 0; });
        if (!lineEnded && pos + 2 > line.size() && digitsOnly)
            Result.CutLine = lineNumber;
        else
            Result.ChecksumError = true;
    }

    std::uint8_t* Image;
    std::uint64_t Length;
    std::uint64_t Segment = 0;
    std::uint64_t Upper = 0;
};

// Opens fileName for reading only when it is a regular file of a sensible size: a FIFO or a
// device would block or never end (and opening a serial device would move its lines).
FileHandle OpenRegularFile(const std::string& fileName)
{
    FileReadResult refusal;
    const int fd = OpenFileForReading(fileName, MaxHexFileBytes, refusal);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return FileHandle(file);
}

// The file as the reader takes it: a line in pieces of at most 255 characters, its line end
// included, the rest of a longer line a piece of its own, read like any other line; except
// that a piece beginning with ":" is a record and goes on to its line end, so that records of
// up to 255 data bytes arrive whole. A NUL ends what a piece holds, as it ends a C string.
class LineSource {
public:
    explicit LineSource(std::FILE* file) : File(file) {}

    // The next piece without its line end (LF, or CR LF); false at the end of the file.
    // overlong: a record line longer than any record with trailing blanks (its text is dropped).
    bool Next(std::string& piece, bool& overlong)
    {
        piece.clear();
        overlong = false;
        PieceLine = LineEnds + 1;
        int c = EOF;
        while (piece.size() < LinePieceChars && (c = Get()) != EOF) {
            piece.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
        }
        if (piece.empty())
            return false;
        if (piece.front() == ':' && piece.back() != '\n') {
            while ((c = Get()) != EOF) {
                if (piece.size() < MaxRecordLineChars)
                    piece.push_back(static_cast<char>(c));
                else
                    overlong = true;
                if (c == '\n')
                    break;
            }
        }
        // The last character read: an overlong record's line end is read but not kept.
        Ended = c == '\n';
        if (Ended)
            ++LineEnds;
        if (const std::size_t nul = piece.find('\0'); nul != std::string::npos)
            piece.resize(nul);
        if (!piece.empty() && piece.back() == '\n')
            piece.pop_back();
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        return true;
    }

    bool Failed() const { return std::ferror(File) != 0 || TooLong; }
    // Of the last piece: whether a line end followed it, and its line, counted from 1.
    bool LineEnded() const { return Ended; }
    int Line() const { return PieceLine; }

private:
    int Get()
    {
        // One thread reads this file: the unlocked read keeps the character loop quick.
        const int c = getc_unlocked(File);
        // The size was checked at the open; a file that grows while it is read stops here.
        if (c != EOF && ++Count > MaxHexFileBytes) {
            TooLong = true;
            return EOF;
        }
        return c;
    }

    std::FILE* File;
    std::int64_t Count = 0;
    bool TooLong = false;
    int LineEnds = 0;
    int PieceLine = 1;
    bool Ended = false;
};

void AppendHexByte(std::string& out, unsigned value)
{
    static const char Digits[] = "0123456789ABCDEF";
    out.push_back(Digits[(value >> 4) & 0xF]);
    out.push_back(Digits[value & 0xF]);
}

} // namespace

HexReadResult ReadHexFile(const std::string& fileName, std::uint8_t* image, int length)
{
    FileHandle file = OpenRegularFile(fileName);
    if (!file)
        return {};
    // Large reads underneath the short pieces keep loading a whole chip's image quick.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);

    HexRecordReader reader(image, length);
    reader.Result.Opened = true;
    LineSource lines(file.get());
    std::string piece;
    bool overlong = false;
    while (lines.Next(piece, overlong)) {
        if (overlong) {
            // Longer than any record with its blanks: not a record that can be trusted.
            reader.Result.ChecksumError = true;
            continue;
        }
        if (!reader.ApplyLine(piece, lines.LineEnded(), lines.Line()))
            break;
    }
    // A file that cannot be read to its end (a failing disk, a file that grew past the limit
    // while being read) is not a loaded image.
    if (lines.Failed())
        reader.Result.Opened = false;
    return reader.Result;
}

HexWriteResult WriteHexFile(const std::string& fileName, const std::uint8_t* image, int length)
{
    // Segment addressing reaches 1 MiB; a longer image would come out with wrong addresses.
    if (length > MaxHexImageBytes)
        return {EFBIG};
    if (length < 0)
        length = 0;

    std::string out;
    out.reserve(static_cast<std::size_t>(length) / 16 * 45 + 64);
    unsigned announcedSegment = 0;
    for (int a = 0; a < length; a += 16) {
        int n = std::min(16, length - a);
        const std::uint8_t* block = image + a;
        bool erased = true;
        for (int i = 0; i < n && erased; ++i)
            erased = block[i] == 0xFF;
        if (!erased) {
            unsigned field = static_cast<unsigned>(a) & 0xFFFF;
            unsigned sum = static_cast<unsigned>(n) + (field >> 8) + (field & 0xFF);
            out.push_back(':');
            AppendHexByte(out, static_cast<unsigned>(n));
            AppendHexByte(out, field >> 8);
            AppendHexByte(out, field & 0xFF);
            AppendHexByte(out, 0x00);
            for (int i = 0; i < n; ++i) {
                AppendHexByte(out, block[i]);
                sum += block[i];
            }
            AppendHexByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
            out += "\r\n";
        }
        // Announce the next 64 KiB segment before the first record that lies in it.
        int b = a + n;
        unsigned segment = (static_cast<unsigned>(b) & 0xF0000) >> 4;
        if (segment != announcedSegment && b < length) {
            unsigned sum = 0x02 + 0x00 + 0x00 + 0x02 + (segment >> 8) + (segment & 0xFF);
            out += ":02000002";
            AppendHexByte(out, segment >> 8);
            AppendHexByte(out, segment & 0xFF);
            AppendHexByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
            out += "\r\n";
            announcedSegment = segment;
        }
    }
    out += ":00000001FF\r\n";

    // Through a temporary file and a rename: a full disk must neither pass for a saved image nor
    // cut the good file that was there before in half.
    return {ReplaceFileContents(fileName, out).Error};
}
