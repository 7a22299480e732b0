#include "commands/FuseBitNames.h"

FuseBitChanges ResolveFuseBitChanges(const std::vector<std::string>& texts, const FuseLayout* layout)
{
    FuseBitChanges result;
    if (texts.empty())
        return result;
    if (!layout) {
        result.Error = NoFuseBitNamesMessage;
        return result;
    }
    for (const std::string& text : texts) {
        const std::string name = text.substr(1);
        const auto where = layout->Find(name);
        if (!where) {
            result = {{}, UnknownFuseBitMessage, name};
            return result;
        }
        for (const FuseBitChange& earlier : result.Changes) {
            // "+X -X" says two things of one bit; neither can be the one meant.
            if (earlier.Fuse == where->Fuse && earlier.Bit == where->Bit) {
                result = {{}, FuseBitTwiceMessage, name};
                return result;
            }
        }
        result.Changes.push_back({where->Fuse, where->Bit, text.front() == '+'});
    }
    return result;
}

std::uint8_t ApplyFuseBitChanges(std::uint8_t value, int fuse, const std::vector<FuseBitChange>& changes)
{
    for (const FuseBitChange& change : changes) {
        if (change.Fuse != fuse)
            continue;
        value = WithFuseBit(value, change.Bit, change.Programmed);
    }
    return value;
}

std::string ProgrammedBitNames(const FuseLayout& layout, const std::array<std::uint8_t, MaxFuseBytes>& values)
{
    std::string names;
    for (std::size_t fuse = 0; fuse < layout.Fuses.size() && fuse < values.size(); ++fuse) {
        for (int bit = 7; bit >= 0; --bit) {
            const auto& named = layout.Fuses[fuse].Bits[static_cast<std::size_t>(bit)];
            if (!named || (values[fuse] >> bit) & 1)
                continue;
            if (!names.empty())
                names += ' ';
            names += named->Name;
        }
    }
    return names;
}
