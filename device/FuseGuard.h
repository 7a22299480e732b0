#pragma once
// What a fuse write may send, so that no fuse value can shut the serial programming interface
// out: SPIEN stays programmed (0), RSTDISBL and DWEN stay unprogrammed (1), wherever the chip
// has them; every other bit goes out as given, BOOTRST included. A chip whose layout is not
// known keeps the classic forcing of the high fuse (bit 5 cleared, bit 0 set).
#include <cstdint>
#include <string>
#include <vector>

#include "device/FuseGuardRule.h"

struct FuseLayout;

// layout: the chip's fuse layout, or nullptr when it is not known; fuse: 0 low, 1 high,
// 2 extended (any other number gives the value back unchanged).
std::uint8_t GuardedFuseValue(const FuseLayout* layout, std::uint8_t value, int fuse);

// A bit of the value given that the guard sends otherwise.
struct FuseGuardChange {
    int Bit = 0;
    std::string Name;            // as the layout names it; empty for the classic forcing
    bool KeptProgrammed = false; // sent as 0 (else as 1)
    FuseGuardReason Reason = FuseGuardReason::UnknownLayout;
};

// The bits in which GuardedFuseValue(layout, value, fuse) differs from value, bit 7 first.
std::vector<FuseGuardChange> FuseGuardChanges(const FuseLayout* layout, std::uint8_t value, int fuse);
