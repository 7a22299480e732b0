#pragma once
// Names read from files that need not be UTF-8 (a Device.ini saved as Windows-1252 or
// Shift-JIS), shown as well as they can be. The bytes themselves stay the name: they are what
// selects a section of the file, so a list keeps them behind each entry and shows this text.
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);

// bytes as UTF-8: the bytes themselves when they are valid UTF-8, otherwise read as
// Windows-1252, the most common 8-bit encoding of Windows text (Shift-JIS and the like come out
// garbled but readable as bytes). The five bytes Windows-1252 leaves undefined read as in
// Latin-1, so two different names never show the same text.
std::string DisplayText(std::string_view bytes);
