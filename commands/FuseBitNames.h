#pragma once
// Fuse bits by name, as the command line and production jobs give them: "fuse read" names the
// programmed bits after the values, and "fuse write" and a job's fuses take +NAME (program the
// bit, 0) and -NAME (unprogram it, 1) against the chip's layout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/FuseLayout.h"

struct FuseBitChange {
    int Fuse = 0;
    int Bit = 0;
    bool Programmed = false;  // +NAME
};

struct FuseBitChanges {
    std::vector<FuseBitChange> Changes;
    // Why the texts cannot be used: an English text of section "Default" to translate, and
    // the name it is about (empty when the texts can be used).
    std::string Error;
    std::string Name;
};

// texts: "+NAME" and "-NAME" as given; layout: the chip's, or nullptr when it is not known.
FuseBitChanges ResolveFuseBitChanges(const std::vector<std::string>& texts, const FuseLayout* layout);

// value with the changes of that fuse applied.
std::uint8_t ApplyFuseBitChanges(std::uint8_t value, int fuse, const std::vector<FuseBitChange>& changes);

// The names of the programmed (0) named bits of the fuses the layout has, low fuse first and
// bit 7 first, separated by blanks.
std::string ProgrammedBitNames(const FuseLayout& layout, const std::array<std::uint8_t, MaxFuseBytes>& values);

inline constexpr const char* UnknownFuseBitMessage = "This device has no fuse bit of that name";
inline constexpr const char* FuseBitTwiceMessage = "A fuse bit is given twice";
