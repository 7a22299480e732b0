#pragma once
// What a fuse write may never change, as data of a device record: the bits that keep the chip
// reachable by its programming interface.
#include <cstdint>
#include <string>

// Why a guard rule keeps bits of a fuse as they are.
enum class FuseGuardReason {
    SerialProgramming,  // SPIEN: without it the chip stops answering serial programming
    ResetPin,           // RSTDISBL: programmed, the reset pin becomes a port pin
    DebugWire,          // DWEN: programmed, debugWIRE takes the reset pin
    UnknownLayout,      // the classic forcing of a chip whose bits are not known
    UpdiPin,            // the UPDI pin's setting in SYSCFG0: set otherwise, only 12 V reaches the chip
};

// A rule that keeps a chip reachable: in fuse Fuse (its index in the record's list), the bits
// of Mask are always sent as in Required, whatever the value given.
struct FuseGuardRule {
    int Fuse = 0;
    std::uint8_t Mask = 0;
    std::uint8_t Required = 0;
    FuseGuardReason Reason = FuseGuardReason::UnknownLayout;
    std::string BitName;  // as the layout names the bits; empty where not named
};
