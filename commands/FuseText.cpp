#include "commands/FuseText.h"

#include "platform/NumberText.h"

std::optional<std::uint8_t> ParseFuseText(std::string_view text)
{
    const std::optional<std::uint32_t> number = ScanHex(text);
    if (!number)
        return std::nullopt;
    // A fuse is one byte; longer texts contribute only their low 8 bits ("1A5" writes 0xA5).
    return static_cast<std::uint8_t>(*number & 0xFFu);
}

const char* FuseBoxRefusal(int fuse)
{
    switch (fuse) {
    case 0: return LowFuseBoxRefusalMessage;
    case 1: return HighFuseBoxRefusalMessage;
    case 2: return ExtendedFuseBoxRefusalMessage;
    default: return FuseTextRefusal;
    }
}
