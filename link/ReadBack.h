#pragma once
// Reading back what was written to the fuses and lock bits, with a failure told apart from a
// value: a fuse or lock byte that reads 0xFF is a real value, not a sign that the chip was there.
#include <cstdint>
#include <optional>

#include "link/ProgrammerHost.h"

// ReadFuse, on the same instructions; nothing when the fuse number is outside 0..2, programming
// mode cannot be entered or the line fails.
std::optional<std::uint8_t> ReadFuseChecked(ProgrammerHost& host, int fuse);

// LB1 and LB2 as the chip holds them, in the form of LockLevelValues (bit 0 LB1, bit 1 LB2,
// 0 where programmed); nothing when the device has no read instruction, programming mode cannot
// be entered or the line fails. Enters and leaves programming mode itself.
std::optional<std::uint8_t> ReadLockBits(ProgrammerHost& host);
