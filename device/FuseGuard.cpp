#include "device/FuseGuard.h"

#include <algorithm>

#include "device/FuseLayout.h"

namespace {

// The classic forcing: bit 5 is SPIEN and bit 0 is unprogrammed on the chips it was made for.
constexpr int ClassicHighFuse = 1;
constexpr int ClassicProgrammedBit = 5;
constexpr int ClassicUnprogrammedBit = 0;

// Every bit the guard holds in a fuse, whatever the value given.
std::vector<FuseGuardChange> GuardedBits(const FuseLayout* layout, int fuse)
{
    std::vector<FuseGuardChange> bits;
    if (fuse < 0 || fuse >= MaxFuseBytes)
        return bits;
    if (!layout) {
        if (fuse == ClassicHighFuse) {
            bits.push_back({ClassicProgrammedBit, {}, true, FuseGuardReason::UnknownLayout});
            bits.push_back({ClassicUnprogrammedBit, {}, false, FuseGuardReason::UnknownLayout});
        }
        return bits;
    }
    // Without SPIEN the chip stops answering serial programming; a programmed RSTDISBL or DWEN
    // takes the reset pin that serial programming needs. Each needs a high-voltage programmer
    // to undo. A fuse without them (or one the chip lacks, which it ignores) goes out as given.
    auto keep = [&](const char* name, bool programmed, FuseGuardReason reason) {
        const auto where = layout->Find(name);
        if (where && where->Fuse == fuse)
            bits.push_back({where->Bit, name, programmed, reason});
    };
    keep("SPIEN", true, FuseGuardReason::SerialProgramming);
    keep("RSTDISBL", false, FuseGuardReason::ResetPin);
    keep("DWEN", false, FuseGuardReason::DebugWire);
    return bits;
}

}  // namespace

std::uint8_t GuardedFuseValue(const FuseLayout* layout, std::uint8_t value, int fuse)
{
    for (const FuseGuardChange& bit : GuardedBits(layout, fuse))
        value = WithFuseBit(value, bit.Bit, bit.KeptProgrammed);
    return value;
}

std::vector<FuseGuardChange> FuseGuardChanges(const FuseLayout* layout, std::uint8_t value, int fuse)
{
    std::vector<FuseGuardChange> changes;
    for (const FuseGuardChange& bit : GuardedBits(layout, fuse)) {
        const bool programmed = ((value >> bit.Bit) & 1) == 0;
        if (programmed != bit.KeptProgrammed)
            changes.push_back(bit);
    }
    std::sort(changes.begin(), changes.end(),
              [](const FuseGuardChange& a, const FuseGuardChange& b) { return a.Bit > b.Bit; });
    return changes;
}
