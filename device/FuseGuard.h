#pragma once
// What a fuse write may send, so that no fuse value can shut the programming interface out, from
// the guard rules of a device record (device/FuseGuardRule.h): in each rule's fuse the bits of
// its mask go out as the rule requires, every other bit as given.
//
// The rules of a classic part come from its fuse layout: SPIEN stays programmed (0), RSTDISBL
// and DWEN stay unprogrammed (1), wherever the chip has them; every other bit goes out as given,
// BOOTRST included. A chip whose layout is not known keeps the classic forcing of the high fuse
// (bit 5 cleared, bit 0 set).
#include <cstdint>
#include <string>
#include <vector>

#include "device/FuseGuardRule.h"

struct DeviceRecord;
struct FuseLayout;

// The guard rules of a classic part with that layout (nullptr: not known).
std::vector<FuseGuardRule> FuseGuardRulesOf(const FuseLayout* layout);

// value as the rules let it be written to fuse (its index in the record's list); a fuse without
// rules gives the value back unchanged.
std::uint8_t GuardedFuseValue(const std::vector<FuseGuardRule>& rules, std::uint8_t value, int fuse);
std::uint8_t GuardedFuseValue(const DeviceRecord& device, std::uint8_t value, int fuse);
// The same for a classic part by its layout, or nullptr when it is not known; fuse: 0 low,
// 1 high, 2 extended (any other number gives the value back unchanged).
std::uint8_t GuardedFuseValue(const FuseLayout* layout, std::uint8_t value, int fuse);

// A bit of the value given that the guard sends otherwise.
struct FuseGuardChange {
    int Bit = 0;
    std::string Name;            // as the layout names it; empty for the classic forcing
    bool KeptProgrammed = false; // sent as 0 (else as 1)
    FuseGuardReason Reason = FuseGuardReason::UnknownLayout;
};

// The bits in which GuardedFuseValue(..., value, fuse) differs from value, bit 7 first.
std::vector<FuseGuardChange> FuseGuardChanges(const std::vector<FuseGuardRule>& rules, std::uint8_t value, int fuse);
std::vector<FuseGuardChange> FuseGuardChanges(const DeviceRecord& device, std::uint8_t value, int fuse);
std::vector<FuseGuardChange> FuseGuardChanges(const FuseLayout* layout, std::uint8_t value, int fuse);
