#include "app/HexDump.h"

#include <array>

#include "platform/TextCodecs.h"

namespace {

constexpr std::uint8_t SoftHyphen = 0xAD;

char32_t CodePoint(std::uint8_t byte) {
    if (byte < 0x20 || byte >= 0xE0 || byte == 0x7F) return U'.';
    // The soft hyphen takes no room in a text view, so it would pull the rest of its line
    // one column to the left.
    if (byte == SoftHyphen) return U'.';
    const char32_t c = Windows1252CodePoint(byte);
    return c == 0 ? U'.' : c;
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
