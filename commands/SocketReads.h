#pragma once
// What a production worker reads of the chip in its socket, to tell whether it is a chip of the
// job, whether it can be programmed, and whether it is the chip the worker has just finished.
// Each read gives an outcome with its value (chip/Result.h): a read that could not be made, and
// the stand-in bytes a read-locked chip answers in place of its memory, are no bytes, so that
// they are never taken for bytes that merely differ.
#include <cstdint>
#include <vector>

#include "chip/Result.h"
#include "commands/SerialNumber.h"
#include "device/DeviceParams.h"
#include "link/ProgrammerHost.h"

// The signature, read as a command starts (commands/SignatureAtStart.h: at the chip clock's
// rate, and where that gives none or another device's, at the factory clock's). Failed: Stopped;
// the outcome of the line's diagnosis (NoEcho where no chip answers, a port's reason, LineFailed).
Result<std::uint32_t> ReadSocketSignature(ProgrammerHost& host);

// The lock byte as the chip holds it: the whole byte the read-lock instruction answers, boot
// lock bits and bits the chip lacks with it, as the fuses are read. NotSupported where the
// device cannot read its lock bits; else as a read that failed.
Result<std::uint8_t> ReadLockByte(ProgrammerHost& host);

// LB1 and LB2 of a lock byte the chip of device answered, in the form of LockLevelValues (bit 0
// LB1, bit 1 LB2, 0 where programmed).
std::uint8_t LockBitsOf(const TDeviceParams& device, std::uint8_t lockByte);
// LB2 programmed: the chip answers reads of its memories with stand-in bytes.
inline bool LockForbidsReads(std::uint8_t lockBits) { return (lockBits & 0x02) == 0; }
// LB1 or LB2 programmed: the chip takes no write until it is erased.
inline bool LockForbidsWrites(std::uint8_t lockBits) { return (lockBits & 0x03) != 0x03; }

// The bytes at place, in one stay in programming mode, the lock bits read first: ChipLocked
// when they forbid reads. Where the device cannot read its lock bits the bytes are taken as
// read (the caller knows whether its own chips are read-locked). Failed otherwise as a read
// that could not be made (ReadFailed where the device has no read instruction for the memory).
Result<std::vector<std::uint8_t>> ReadSerialPlace(ProgrammerHost& host, const SerialNumberPlace& place);
