#pragma once
// The lock bits each protect level of the configuration dialog asks for (0 "NONE",
// 1 "Program Disable", 2 "Program&Verify Disable"): bit 0 LB1, bit 1 LB2, 0 where programmed.
#include <array>
#include <cstdint>

inline constexpr std::array<std::uint8_t, 3> LockLevelValues{0x03, 0x02, 0x00};

// The level whose lock bits a whole lock byte (as a program file gives it: 0 where programmed)
// asks for, or -1 when it asks for more than a level gives: a boot lock bit programmed, or
// LB1 and LB2 in the combination no level has. Writing only the level's bits would then leave
// a chip less protected than the file says.
inline int LockLevelOfByte(std::uint8_t lock) {
    if ((lock | 0x03) != 0xFF) return -1;
    for (std::size_t level = 0; level < LockLevelValues.size(); ++level)
        if ((lock & 0x03) == LockLevelValues[level]) return static_cast<int>(level);
    return -1;
}
