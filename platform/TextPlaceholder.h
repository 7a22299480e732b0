#pragma once
// Texts that carry a number or a name in the middle: the English text and its translation hold
// "%1" where it goes, so that each language puts it where its grammar wants it.
#include <string>
#include <string_view>

// text with every "%1" replaced by value.
inline std::string WithPlaceholder(std::string text, std::string_view value)
{
    constexpr std::string_view Mark = "%1";
    for (std::size_t at = text.find(Mark); at != std::string::npos; at = text.find(Mark, at + value.size()))
        text.replace(at, Mark.size(), value);
    return text;
}
