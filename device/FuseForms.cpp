#include "device/FuseForms.h"

namespace {

constexpr int PlaceCount = 32;

// The first two bytes of the classic instructions, by fuse.
constexpr std::uint8_t ClassicReadBytes[3][2] = {{0x50, 0x00}, {0x58, 0x08}, {0x50, 0x08}};
constexpr std::uint8_t ClassicWriteBytes[3][2] = {{0xAC, 0xA0}, {0xAC, 0xA8}, {0xAC, 0xA4}};

std::string ClassicText(const std::uint8_t (&bytes)[2], char data)
{
    std::string text;
    for (std::uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit)
            text += ((byte >> bit) & 1) != 0 ? '1' : '0';
    text += "00000000";
    text += std::string(8, data);
    return text;
}

// A data place of i or o, before the places are numbered.
constexpr std::int8_t InOrder = -4;

int ClampedFuse(int fuse) { return fuse < 0 ? 0 : fuse > 2 ? 2 : fuse; }

}  // namespace

std::optional<FuseForm> FuseForm::Parse(std::string_view text, Use use)
{
    FuseForm form;
    int count = 0;
    bool ordered = false;  // i or o seen
    bool named = false;    // A..H seen
    unsigned bitsNamed = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (count == PlaceCount)
            return std::nullopt;
        std::int8_t& place = form.Places[static_cast<std::size_t>(count++)];
        if (c == '0') {
            place = FixedZero;
        } else if (c == '1') {
            place = FixedOne;
        } else if (c == 'x' || c == 'X') {
            place = DoesNotMatter;
        } else if ((c == 'i' && use == Use::Write) || (c == 'o' && use == Use::Read)) {
            ordered = true;
            place = InOrder;
        } else if (c >= 'A' && c <= 'H') {
            named = true;
            const int bit = c - 'A';
            if ((bitsNamed & (1u << bit)) != 0)
                return std::nullopt;
            bitsNamed |= 1u << bit;
            place = static_cast<std::int8_t>(bit);
        } else {
            return std::nullopt;
        }
    }
    if (count != PlaceCount || (ordered && named))
        return std::nullopt;
    // i and o are numbered from the right, as the data sheets number them.
    int bit = 0;
    for (int k = PlaceCount - 1; k >= 0 && ordered; --k) {
        std::int8_t& place = form.Places[static_cast<std::size_t>(k)];
        if (place != InOrder)
            continue;
        if (bit > 7)
            return std::nullopt;  // more than a byte of data
        place = static_cast<std::int8_t>(bit++);
    }
    return form;
}

FuseForm FuseForm::ClassicRead(int fuse)
{
    return *Parse(ClassicText(ClassicReadBytes[ClampedFuse(fuse)], 'o'), Use::Read);
}

FuseForm FuseForm::ClassicWrite(int fuse)
{
    return *Parse(ClassicText(ClassicWriteBytes[ClampedFuse(fuse)], 'i'), Use::Write);
}

std::uint32_t FuseForm::Instruction(std::uint8_t value) const
{
    std::uint32_t word = 0;
    for (int k = 0; k < PlaceCount; ++k) {
        const std::int8_t place = Places[static_cast<std::size_t>(k)];
        const bool one = place == FixedOne || (place >= 0 && ((value >> place) & 1) != 0);
        if (one)
            word |= 1u << (PlaceCount - 1 - k);
    }
    return word;
}

std::uint32_t FuseForm::AnswerBits() const
{
    std::uint32_t bits = 0;
    for (int k = 0; k < PlaceCount; ++k)
        if (Places[static_cast<std::size_t>(k)] >= 0)
            bits |= 1u << (PlaceCount - 1 - k);
    return bits;
}

std::uint8_t FuseForm::ValueOf(std::uint32_t answer) const
{
    std::uint8_t value = 0xFF;
    for (int k = 0; k < PlaceCount; ++k) {
        const std::int8_t place = Places[static_cast<std::size_t>(k)];
        if (place < 0)
            continue;
        if (((answer >> (PlaceCount - 1 - k)) & 1) == 0)
            value = static_cast<std::uint8_t>(value & ~(1u << place));
    }
    return value;
}

std::uint8_t FuseForm::CarriedBits() const
{
    std::uint8_t bits = 0;
    for (std::int8_t place : Places)
        if (place >= 0)
            bits = static_cast<std::uint8_t>(bits | (1u << place));
    return bits;
}

std::string FuseFormKey(FuseForm::Use use, int fuse)
{
    static constexpr const char* Names[3] = {"Low", "High", "Extended"};
    return std::string(use == FuseForm::Use::Read ? "ReadFuse" : "WriteFuse") + Names[ClampedFuse(fuse)];
}
