#pragma once
// Names compared as the profile files compare them: ASCII letters without regard to case, every
// other byte as it stands. Folding only bytes below 0x80 never touches the bytes of a UTF-8
// multi-byte sequence, so a folded UTF-8 text stays valid UTF-8.
#include <string>
#include <string_view>

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerAsciiText(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = LowerAscii(c);
    return folded;
}

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}
