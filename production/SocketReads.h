#pragma once
// What a production worker reads of the chip in its socket, to tell whether it is a chip of the
// job, whether it can be programmed, and whether it is the chip the worker has just finished.
// Each read gives an outcome with its value (chip/Result.h), through the session's chip access:
// a read that could not be made, and the stand-in bytes a read-locked chip answers in place of
// its memory, are no bytes, so that they are never taken for bytes that merely differ.
#include <cstdint>
#include <vector>

#include "chip/ChipAccess.h"
#include "chip/Result.h"
#include "commands/ProgrammerHost.h"
#include "production/SerialNumber.h"

// The signature, read as a command starts (commands/SignatureAtStart.h: at the chip clock's
// rate, and where that gives none or another device's, at the factory clock's). Failed: Stopped;
// the outcome of the line's diagnosis (NoEcho where no chip answers, a port's reason, LineFailed).
Result<std::uint32_t> ReadSocketSignature(ProgrammerHost& host);

// Verification disabled (LB2 programmed): the chip answers reads of its memories with stand-in
// bytes. Bits that make no level are read as a classic part's LB1 and LB2.
inline bool LockForbidsReads(const LockState& lock) {
    return lock.Level == 2 || (lock.Level < 0 && (lock.Bits & 0x02) == 0);
}
// Programming disabled: the chip takes no write until it is erased.
inline bool LockForbidsWrites(const LockState& lock) {
    return lock.Level > 0 || (lock.Level < 0 && (lock.Bits & 0x03) != 0x03);
}

// The bytes at place, in one stay in programming mode, the lock read first: ChipLocked when it
// forbids reads. Where the chip access cannot read the lock the bytes are taken as read (the
// caller knows whether its own chips are read-locked). Failed otherwise as a read that could not
// be made (NotSupported where the memory cannot be read).
Result<std::vector<std::uint8_t>> ReadSerialPlace(ProgrammerHost& host, const SerialNumberPlace& place);
