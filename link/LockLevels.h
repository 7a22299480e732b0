#pragma once
// The lock bits each protect level of the configuration dialog asks for (0 "NONE",
// 1 "Program Disable", 2 "Program&Verify Disable"): bit 0 LB1, bit 1 LB2, 0 where programmed.
#include <array>
#include <cstdint>

inline constexpr std::array<std::uint8_t, 3> LockLevelValues{0x03, 0x02, 0x00};
