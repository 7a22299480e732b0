#include "app/HexDump.h"

#include <array>

namespace {

// Windows-1252 at 0x80..0x9F, as Unicode code points; 0 where the code page defines nothing.
constexpr std::array<char32_t, 32> Windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint8_t SoftHyphen = 0xAD;

char32_t CodePoint(std::uint8_t byte) {
    if (byte < 0x20 || byte >= 0xE0 || byte == 0x7F) return U'.';
    // The soft hyphen takes no room in a text view, so it would pull the rest of its line
    // one column to the left.
    if (byte == SoftHyphen) return U'.';
    if (byte >= 0x80 && byte < 0xA0) {
        char32_t c = Windows1252High[byte - 0x80];
        return c == 0 ? U'.' : c;
    }
    return byte;  // ASCII and 0xA0..0xDF, where Windows-1252 equals Latin-1
}

// The UTF-8 text of every byte, computed once: the dump of a large image is mostly lookups.
const std::array<std::string, 256>& CharacterTable() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) AppendUtf8(t[b], CodePoint(static_cast<std::uint8_t>(b)));
        return t;
    }();
    return table;
}

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendLine(std::string& out, const std::uint8_t* image, std::size_t length,
                std::size_t address, int addressDigits) {
    // The address and hexadecimal columns are ASCII of a known width: filled in a local buffer
    // and appended at once, which matters for the 16,384 lines of a 256 KiB device.
    char ascii[16 + 2 + 16 * 3 + 2];
    char* p = ascii;
    // As "%0NX": at least addressDigits digits, more when the address needs them.
    int digits = addressDigits;
    while (digits < 16 && (address >> (4 * digits)) != 0) ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *p++ = HexDigits[(address >> shift) & 0xF];
    *p++ = ':';
    *p++ = ' ';

    const std::size_t available = address < length ? length - address : 0;
    const std::size_t count = available < 16 ? available : 16;
    const std::uint8_t* bytes = image + (count > 0 ? address : 0);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < count) {
            *p++ = HexDigits[bytes[i] >> 4];
            *p++ = HexDigits[bytes[i] & 0xF];
        } else {
            *p++ = ' ';
            *p++ = ' ';
        }
        *p++ = ' ';
        if (i == 7) {
            *p++ = count > 8 ? '-' : ' ';
            *p++ = ' ';
        }
    }
    out.append(ascii, static_cast<std::size_t>(p - ascii));

    const auto& table = CharacterTable();
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < count)
            out += table[bytes[i]];
        else
            out += ' ';
        if (i == 7) out += count > 8 ? '-' : ' ';
    }
}

}  // namespace

std::string DumpCharacter(std::uint8_t byte) { return CharacterTable()[byte]; }

std::string DumpLine(const std::uint8_t* image, std::size_t length, std::size_t address,
                     int addressDigits) {
    std::string line;
    AppendLine(line, image, length, address, addressDigits);
    return line;
}

std::string DumpImage(const std::uint8_t* image, std::size_t length, int addressDigits) {
    std::string text;
    // Most lines are pure ASCII: 74 characters and a newline.
    text.reserve((length / 16 + 1) * 80);
    for (std::size_t address = 0; address < length; address += 16) {
        if (address != 0) text += '\n';
        AppendLine(text, image, length, address, addressDigits);
    }
    return text;
}
