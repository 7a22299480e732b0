#include "link/FuseGuard.h"

#include "device/FuseLayout.h"

namespace {

// The classic forcing: bit 5 is SPIEN and bit 0 is unprogrammed on the chips it was made for.
constexpr std::uint8_t ClassicHighFuseClear = 0x20;
constexpr std::uint8_t ClassicHighFuseSet = 0x01;

}  // namespace

std::uint8_t GuardedFuseValue(const FuseLayout* layout, std::uint8_t value, int fuse)
{
    if (fuse < 0 || fuse >= MaxFuseBytes)
        return value;
    if (!layout) {
        if (fuse == 1)
            value = static_cast<std::uint8_t>((value & ~ClassicHighFuseClear) | ClassicHighFuseSet);
        return value;
    }
    // Without SPIEN the chip stops answering serial programming; a programmed RSTDISBL or DWEN
    // takes the reset pin that serial programming needs. Each needs a high-voltage programmer
    // to undo. A fuse without them (or one the chip lacks, which it ignores) goes out as given.
    auto keep = [&](const char* name, bool programmed) {
        const auto where = layout->Find(name);
        if (!where || where->Fuse != fuse)
            return;
        value = WithFuseBit(value, where->Bit, programmed);
    };
    keep("SPIEN", true);
    keep("RSTDISBL", false);
    keep("DWEN", false);
    return value;
}
