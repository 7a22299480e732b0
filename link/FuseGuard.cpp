#include "link/FuseGuard.h"

#include <algorithm>
#include <string_view>

#include "device/FuseLayout.h"

namespace {

// The designed forcing: bit 5 is SPIEN and bit 0 is unprogrammed on the chips it was made for.
constexpr std::uint8_t DesignedHighFuseClear = 0x20;
constexpr std::uint8_t DesignedHighFuseSet = 0x01;

bool SameName(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::uint8_t GuardedFuseValue(const FuseLayout* layout, std::uint8_t value, int fuse)
{
    if (fuse < 0 || fuse >= MaxFuseBytes)
        return value;
    if (!layout) {
        if (fuse == 1)
            value = static_cast<std::uint8_t>((value & ~DesignedHighFuseClear) | DesignedHighFuseSet);
        return value;
    }
    const FuseByteLayout* byte = layout->Fuse(fuse);
    if (!byte)
        return value;  // a fuse the chip does not have: it ignores the write
    for (int bit = 0; bit < 8; ++bit) {
        const auto& named = byte->Bits[static_cast<std::size_t>(bit)];
        if (!named)
            continue;
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        // Without SPIEN the chip stops answering serial programming; a programmed RSTDISBL or
        // DWEN takes the reset pin that serial programming needs. Each needs a high-voltage
        // programmer to undo.
        if (SameName(named->Name, "SPIEN"))
            value = static_cast<std::uint8_t>(value & ~mask);
        else if (SameName(named->Name, "RSTDISBL") || SameName(named->Name, "DWEN"))
            value = static_cast<std::uint8_t>(value | mask);
    }
    return value;
}
