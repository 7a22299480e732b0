#include "device/FuseLayout.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "device/FuseBitsTable.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* FuseKeyNames[MaxFuseBytes] = {"Low", "High", "Extended"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithText(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && SameText(text.substr(0, head.size()), head);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// One or two hex digits and nothing else: a factory value is a byte, and a value that says more
// or less than a byte is a damaged entry, not something to guess at.
std::optional<std::uint8_t> ParseHexByte(std::string_view text)
{
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

bool ValidBitName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::optional<std::pair<std::uint32_t, std::string>> SplitFuseBitsSectionName(std::string_view section)
{
    if (section.size() < 6)
        return std::nullopt;
    std::uint32_t signature = 0;
    for (int n = 0; n < 3; ++n) {
        const int high = HexDigit(section[2 * n]);
        const int low = HexDigit(section[2 * n + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        signature |= static_cast<std::uint32_t>(high * 16 + low) << (8 * n);
    }
    std::string_view rest = section.substr(6);
    if (!rest.empty() && rest.front() != ' ')
        return std::nullopt;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return std::make_pair(signature, std::string(rest));
}

namespace {

struct KeyMeaning {
    enum Kind { FuseCount, Default, Bit, Unknown } What = Unknown;
    int Fuse = 0;
    int BitNumber = 0;
};

KeyMeaning MeaningOf(std::string_view key)
{
    if (SameText(key, "Fuses"))
        return {KeyMeaning::FuseCount};
    for (int fuse = 0; fuse < MaxFuseBytes; ++fuse) {
        const std::string_view head = FuseKeyNames[fuse];
        if (!StartsWithText(key, head))
            continue;
        const std::string_view tail = key.substr(head.size());
        if (SameText(tail, "Default"))
            return {KeyMeaning::Default, fuse};
        if (tail.size() == 1 && tail[0] >= '0' && tail[0] <= '7')
            return {KeyMeaning::Bit, fuse, tail[0] - '0'};
    }
    return {};
}

FuseLayoutLookup Refused(const std::string& section, const std::string& key, const std::string& value)
{
    return {std::nullopt, "[" + section + "] " + key + "=" + value};
}

}  // namespace

const FuseByteLayout* FuseLayout::Fuse(int fuse) const
{
    if (fuse < 0 || fuse >= static_cast<int>(Fuses.size()))
        return nullptr;
    return &Fuses[static_cast<std::size_t>(fuse)];
}

std::optional<FuseBitPosition> FuseLayout::Find(std::string_view name) const
{
    for (std::size_t fuse = 0; fuse < Fuses.size(); ++fuse) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const auto& named = Fuses[fuse].Bits[bit];
            if (named && SameText(named->Name, name))
                return FuseBitPosition{static_cast<int>(fuse), static_cast<int>(bit)};
        }
    }
    return std::nullopt;
}

FuseLayoutLookup LoadFuseLayoutSection(const IniFile& fuseBits, const std::string& section)
{
    return LoadFuseLayoutEntries(section, fuseBits.ReadSectionValues(section));
}

FuseLayoutLookup LoadFuseLayoutEntries(const std::string& section,
                                       const std::vector<std::pair<std::string, std::string>>& entries)
{
    const auto split = SplitFuseBitsSectionName(section);
    if (!split)
        return {std::nullopt, "[" + section + "]"};
    // The count comes first, wherever it stands: every other key is checked against it.
    int fuseCount = 0;
    for (const auto& [key, value] : entries) {
        if (MeaningOf(key).What != KeyMeaning::FuseCount)
            continue;
        if (fuseCount != 0 || value.size() != 1 || value[0] < '1' || value[0] > '0' + MaxFuseBytes)
            return Refused(section, key, value);
        fuseCount = value[0] - '0';
    }
    if (fuseCount == 0)
        return Refused(section, "Fuses", "");

    FuseLayout layout;
    layout.Chip = split->second;
    layout.Fuses.resize(static_cast<std::size_t>(fuseCount));
    for (const auto& [key, value] : entries) {
        const KeyMeaning meaning = MeaningOf(key);
        // A misspelt key would drop a bit silently, and with it the guard of a bit such as SPIEN.
        if (meaning.What == KeyMeaning::Unknown || meaning.Fuse >= fuseCount)
            return Refused(section, key, value);
        if (meaning.What == KeyMeaning::FuseCount)
            continue;
        FuseByteLayout& fuse = layout.Fuses[static_cast<std::size_t>(meaning.Fuse)];
        if (meaning.What == KeyMeaning::Default) {
            const auto factory = ParseHexByte(value);
            if (!factory || fuse.FactoryValue)
                return Refused(section, key, value);
            fuse.FactoryValue = factory;
            continue;
        }
        const std::size_t comma = value.find(',');
        FuseBit bit{value.substr(0, comma), comma == std::string::npos ? std::string() : value.substr(comma + 1)};
        auto& slot = fuse.Bits[static_cast<std::size_t>(meaning.BitNumber)];
        // Names must be unique in a chip: the command line sets bits by name.
        if (!ValidBitName(bit.Name) || slot || layout.Find(bit.Name))
            return Refused(section, key, value);
        slot = std::move(bit);
    }
    return {std::move(layout), {}};
}

FuseLayoutLookup FindFuseLayout(const IniFile& fuseBits, const std::string& deviceName, std::int32_t signature)
{
    return FuseBitsTable(fuseBits).Find(deviceName, signature);
}
