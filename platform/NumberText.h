#pragma once
// Number parsing as the program's files and boxes hold numbers: fuse values typed in hexadecimal,
// and Device.ini's values, which existing files write in decimal, "$" or "0x" hexadecimal.
#include <cstdint>
#include <optional>
#include <string_view>

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Reads a hexadecimal number: leading white space skipped,
// an optional sign, an optional "0x"/"0X" prefix, then hex digits of either case up to the
// first character that is not one; the rest is ignored. A negative number is taken in two's
// complement (32 bits). Empty when no hexadecimal digit can be read.
std::optional<std::uint32_t> ScanHex(std::string_view text);

// StrToIntDef: optional leading blanks, optional "+" or "-", then decimal digits or a
// hexadecimal number introduced by "0x", "x", "X" or "$"; the text must end there and fit in
// 32 bits, else the default.
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);
