#pragma once
// Reading back what was written to the fuses and lock bits, with a failure told apart from a
// value: a fuse or lock byte that reads 0xFF is a real value, not a sign that the chip was there.
#include <array>
#include <cstdint>
#include <optional>

#include "link/ProgrammerHost.h"

// ReadFuse, on the same instructions; nothing when the fuse number is outside 0..2, programming
// mode cannot be entered or the line fails.
std::optional<std::uint8_t> ReadFuseChecked(ProgrammerHost& host, int fuse);
// The fuses 0..count-1 (at most 3; the rest of the array 0xFF) in one stay in programming mode;
// nothing when it cannot be entered or the line fails.
std::optional<std::array<std::uint8_t, 3>> ReadFusesChecked(ProgrammerHost& host, int count);

// WriteFuse, then the fuse read back: a chip whose lock bits protect the fuses takes the
// instruction and keeps its value, which only the read-back shows.
enum class FuseWriteCheck {
    Written,     // the fuse holds the byte sent (after the guard, FuseValueWritten)
    NotSent,     // WriteFuse failed: no programming mode, or the line failed
    NotReadBack, // sent, but the read-back failed
    Differs,     // sent, and the fuse holds another value
};
FuseWriteCheck WriteFuseChecked(ProgrammerHost& host, std::uint8_t value, int fuse);

// LB1 and LB2 as the chip holds them, in the form of LockLevelValues (bit 0 LB1, bit 1 LB2,
// 0 where programmed); nothing when the device has no read instruction, programming mode cannot
// be entered or the line fails. Enters and leaves programming mode unless the caller is in it.
std::optional<std::uint8_t> ReadLockBits(ProgrammerHost& host);

// WriteLockBits, then the lock bits read back where the device can: lock bits are cleared only
// by a chip erase, so a lower level written to a locked chip changes nothing.
enum class LockWriteCheck {
    Written,      // the chip holds the level's bits
    Unchecked,    // sent; the device has no instruction to read them back
    NotSent,      // WriteLockBits failed (no instruction, no level, no programming mode, the line)
    NotReadBack,  // sent, but the read-back failed
    Differs,      // sent, and the chip holds other bits
};
LockWriteCheck WriteLockBitsChecked(ProgrammerHost& host, int level);
