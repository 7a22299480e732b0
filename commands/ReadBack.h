#pragma once
// Reading back what was written to the fuses and lock bits, with a failure told apart from a
// value: a fuse or lock byte that reads 0xFF is a real value, not a sign that the chip was there.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chip/Outcome.h"
#include "commands/ProgrammerHost.h"

// ReadFuse, on the same instructions; nothing when the device cannot read that fuse (or has no
// fuse at that place), programming mode cannot be entered or the line fails.
std::optional<std::uint8_t> ReadFuseChecked(ProgrammerHost& host, int fuse);
// The fuses 0..count-1 in one stay in programming mode, as many bytes as the device's fuses take
// places (FusePlaceCount: 3 for the classic parts), those from count on 0xFF; nothing when the
// device cannot read one of them, programming mode cannot be entered or the line fails.
std::optional<std::vector<std::uint8_t>> ReadFusesChecked(ProgrammerHost& host, int count);

// WriteFuse, then the fuse read back: a chip whose lock bits protect the fuses takes the
// instruction and keeps its value, which only the read-back shows.
enum class FuseWriteCheck {
    Written,     // the fuse holds the byte sent (after the guard, FuseValueWritten)
    NotSent,     // WriteFuse failed: no programming mode, or the line failed
    NotReadBack, // sent, but the read-back failed
    Differs,     // sent, and the fuse holds another value
};
// readBack, when given, receives the byte as the chip read it back.
FuseWriteCheck WriteFuseChecked(ProgrammerHost& host, std::uint8_t value, int fuse,
                                std::uint8_t* readBack = nullptr);
// The outcome of a fuse write checked just now: Done, WrittenNotTaken when it Differs, else the
// link's reason (LinkFailure) behind WriteFailed or ReadFailed.
Outcome OutcomeOf(const ProgrammerHost& host, FuseWriteCheck check);

// The bits of a fuse that a read-back is compared on: those that the device's fuse forms carry
// both ways and, where the chip's fuse layout is known, that the chip has. A bit the chip lacks
// reads 1 whatever was written (the ATmega328P's extended fuse written 05 reads FD). A fuse that
// goes by name is a whole register, every bit of it compared.
std::uint8_t ComparedFuseBits(const ProgrammingSession& session, int fuse);
// Whether a fuse read back as readBack holds what writing value (before the guard) put there.
bool FuseReadsAsWritten(const ProgrammingSession& session, std::uint8_t readBack, std::uint8_t value, int fuse);
// Whether the compared bits of a fuse are all of them because the chip's layout is not known:
// then a failure may be only a bit the chip lacks, reading 1, and the user is told so.
bool FuseBitsUnknown(const ProgrammingSession& session, int fuse);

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
struct LockWriteReadBack {
    LockWriteCheck Check = LockWriteCheck::NotSent;
    // Done when Written or Unchecked; WrittenNotTaken when it Differs; for NotSent, why
    // (WriteLockBitsOutcome); for NotReadBack, the link's reason behind ReadFailed.
    Outcome Code = Outcome::WriteFailed;
};
LockWriteReadBack WriteLockBitsChecked(ProgrammerHost& host, int level);
