#include "device/FuseGuard.h"

#include <algorithm>

#include "device/DeviceRecord.h"
#include "device/FuseLayout.h"

namespace {

// The classic forcing: bit 5 is SPIEN and bit 0 is unprogrammed on the chips it was made for.
constexpr int ClassicHighFuse = 1;
constexpr std::uint8_t ClassicProgrammedBit = 1u << 5;
constexpr std::uint8_t ClassicUnprogrammedBit = 1u << 0;

FuseGuardRule KeepBit(int fuse, int bit, bool programmed, FuseGuardReason reason, std::string name)
{
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    return {fuse, mask, static_cast<std::uint8_t>(programmed ? 0 : mask), reason, std::move(name)};
}

}  // namespace

std::vector<FuseGuardRule> FuseGuardRulesOf(const FuseLayout* layout)
{
    if (!layout) {
        return {{ClassicHighFuse, ClassicProgrammedBit, 0x00, FuseGuardReason::UnknownLayout, {}},
                {ClassicHighFuse, ClassicUnprogrammedBit, ClassicUnprogrammedBit, FuseGuardReason::UnknownLayout, {}}};
    }
    // Without SPIEN the chip stops answering serial programming; a programmed RSTDISBL or DWEN
    // takes the reset pin that serial programming needs. Each needs a high-voltage programmer
    // to undo. A fuse without them (or one the chip lacks, which it ignores) goes out as given.
    std::vector<FuseGuardRule> rules;
    auto keep = [&](const char* name, bool programmed, FuseGuardReason reason) {
        if (const auto where = layout->Find(name))
            rules.push_back(KeepBit(where->Fuse, where->Bit, programmed, reason, name));
    };
    keep("SPIEN", true, FuseGuardReason::SerialProgramming);
    keep("RSTDISBL", false, FuseGuardReason::ResetPin);
    keep("DWEN", false, FuseGuardReason::DebugWire);
    return rules;
}

std::uint8_t GuardedFuseValue(const std::vector<FuseGuardRule>& rules, std::uint8_t value, int fuse)
{
    for (const FuseGuardRule& rule : rules)
        if (rule.Fuse == fuse)
            value = static_cast<std::uint8_t>((value & ~rule.Mask) | (rule.Required & rule.Mask));
    return value;
}

std::uint8_t GuardedFuseValue(const DeviceRecord& device, std::uint8_t value, int fuse)
{
    return GuardedFuseValue(device.Guard, value, fuse);
}

std::uint8_t GuardedFuseValue(const FuseLayout* layout, std::uint8_t value, int fuse)
{
    return GuardedFuseValue(FuseGuardRulesOf(layout), value, fuse);
}

std::vector<FuseGuardChange> FuseGuardChanges(const std::vector<FuseGuardRule>& rules, std::uint8_t value, int fuse)
{
    std::vector<FuseGuardChange> changes;
    for (const FuseGuardRule& rule : rules) {
        if (rule.Fuse != fuse)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            const auto mask = static_cast<std::uint8_t>(1u << bit);
            if ((rule.Mask & mask) == 0 || ((value ^ rule.Required) & mask) == 0)
                continue;
            changes.push_back({bit, rule.BitName, (rule.Required & mask) == 0, rule.Reason});
        }
    }
    std::sort(changes.begin(), changes.end(),
              [](const FuseGuardChange& a, const FuseGuardChange& b) { return a.Bit > b.Bit; });
    return changes;
}

std::vector<FuseGuardChange> FuseGuardChanges(const DeviceRecord& device, std::uint8_t value, int fuse)
{
    return FuseGuardChanges(device.Guard, value, fuse);
}

std::vector<FuseGuardChange> FuseGuardChanges(const FuseLayout* layout, std::uint8_t value, int fuse)
{
    return FuseGuardChanges(FuseGuardRulesOf(layout), value, fuse);
}
