#pragma once
// The text of the hex views: one line per 16 bytes, the address, the bytes in hexadecimal and
// the bytes as characters, each half separated by a dash. Plain functions without Qt, so the
// format is tested on its own and the views are filled with one text each.
#include <cstddef>
#include <cstdint>
#include <string>

// Digits of the address column: the code view counts up to 1 MiB, the EEPROM view to 64 KiB.
inline constexpr int CodeAddressDigits = 5;
inline constexpr int DataAddressDigits = 4;

// The character a byte shows in the character column, as UTF-8: bytes 0x20..0xDF show their
// Windows-1252 character; every other byte, the positions Windows-1252 leaves undefined and
// the soft hyphen 0xAD (which takes no room on screen) show ".".
std::string DumpCharacter(std::uint8_t byte);

// The line for the 16 bytes at address of image (length bytes). Bytes beyond length are never
// read: their columns are left blank, so the character column stays where it is.
std::string DumpLine(const std::uint8_t* image, std::size_t length, std::size_t address,
                     int addressDigits);

// Every line of image, each ended by a newline except the last.
std::string DumpImage(const std::uint8_t* image, std::size_t length, int addressDigits);
