#include "commands/FuseText.h"

#include <algorithm>

#include "device/DeviceRecord.h"
#include "platform/AsciiCase.h"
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

bool FusesGoByName(const DeviceRecord* record)
{
    return record != nullptr && record->Interface == ProgrammingInterface::Updi;
}

int FusePlaceCount(const DeviceRecord* record)
{
    return FusesGoByName(record) ? static_cast<int>(record->Fuses.size()) : 3;
}

std::string FuseKeyOf(const DeviceRecord* record, int fuse)
{
    if (fuse < 0 || fuse >= FusePlaceCount(record))
        return {};
    if (!FusesGoByName(record))
        return FuseKeys[fuse];
    return LowerAsciiText(record->Fuses[static_cast<std::size_t>(fuse)].Name);
}

std::optional<int> FuseOfKey(const DeviceRecord* record, std::string_view key)
{
    if (FusesGoByName(record))
        return record->FindFuse(key);
    for (int fuse = 0; fuse < 3; ++fuse)
        if (key == FuseKeys[fuse])
            return fuse;
    return std::nullopt;
}

std::optional<std::vector<int>> FuseFilePlaces(const DeviceRecord* record, std::size_t bytes)
{
    std::vector<int> places;
    if (!FusesGoByName(record)) {
        if (bytes > 3)
            return std::nullopt;
        for (std::size_t k = 0; k < bytes; ++k)
            places.push_back(static_cast<int>(k));
        return places;
    }
    std::uint32_t first = 0xFFFFFFFFu, last = 0;
    for (const FuseInfo& fuse : record->Fuses) {
        if (!fuse.Address)
            continue;
        first = std::min(first, *fuse.Address);
        last = std::max(last, *fuse.Address);
    }
    if (first > last || bytes > last - first + 1)
        return std::nullopt;
    for (std::size_t k = 0; k < bytes; ++k) {
        int place = -1;
        for (std::size_t f = 0; f < record->Fuses.size(); ++f)
            if (record->Fuses[f].Address == first + k)
                place = static_cast<int>(f);
        places.push_back(place);
    }
    return places;
}
