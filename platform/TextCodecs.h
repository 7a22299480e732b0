#pragma once
// Text in the encodings the program meets besides its own UTF-8: Windows-1252, the 8-bit code
// page of Windows text, for bytes shown as characters (the hex views) and for names read from
// files that need not be UTF-8 (a Device.ini saved as Windows-1252 or Shift-JIS). Such a name
// is shown as well as it can be while its bytes stay the name: they are what selects a section
// of the file, so a list keeps them behind each entry and shows DisplayText.
#include <cstdint>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) it leaves undefined.
char32_t Windows1252CodePoint(std::uint8_t byte);
// Appends a code point below 0x10000 as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// bytes as UTF-8: the bytes themselves when they are valid UTF-8, otherwise read as
// Windows-1252, the most common 8-bit encoding of Windows text (Shift-JIS and the like come out
// garbled but readable as bytes). The five bytes Windows-1252 leaves undefined read as in
// Latin-1, so no two different names that are not UTF-8 show the same text. A UTF-8 name can
// show as one that is not (C3 A9 and E9 both show "é"): that is the same name re-encoded.
std::string DisplayText(std::string_view bytes);
