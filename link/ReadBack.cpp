#include "link/ReadBack.h"

#include "device/DeviceParams.h"
#include "link/DeviceInstructions.h"
#include "link/IspInstructions.h"
#include "link/LockLevels.h"
#include "link/SerialLine.h"

namespace {

// Runs read in one stay in programming mode, entered here (and left) unless the caller is in
// it already, so that the outcome of the stay is known; false when programming mode cannot be
// entered or the line fails.
template <class Read>
bool ReadInOneStay(ProgrammerHost& host, Read read) {
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return false;
    read();
    const bool failed = SerialLine.Failed();
    if (entered) LeaveProgramming(host);
    return !failed;
}

}  // namespace

std::optional<std::uint8_t> ReadFuseChecked(ProgrammerHost& host, int fuse) {
    if (fuse < 0 || fuse > 2) return std::nullopt;
    std::uint8_t value = 0xFF;
    if (!ReadInOneStay(host, [&] { value = ReadFuse(host, fuse); })) return std::nullopt;
    return value;
}

std::optional<std::array<std::uint8_t, 3>> ReadFusesChecked(ProgrammerHost& host, int count) {
    std::array<std::uint8_t, 3> values;
    values.fill(0xFF);
    const bool read = ReadInOneStay(host, [&] {
        for (int fuse = 0; fuse < count && fuse < 3; ++fuse) values[static_cast<std::size_t>(fuse)] = ReadFuse(host, fuse);
    });
    if (!read) return std::nullopt;
    return values;
}

FuseWriteCheck WriteFuseChecked(ProgrammerHost& host, std::uint8_t value, int fuse) {
    if (!WriteFuse(host, value, fuse)) return FuseWriteCheck::NotSent;
    const std::optional<std::uint8_t> back = ReadFuseChecked(host, fuse);
    if (!back) return FuseWriteCheck::NotReadBack;
    return *back == FuseValueWritten(value, fuse) ? FuseWriteCheck::Written : FuseWriteCheck::Differs;
}

LockWriteCheck WriteLockBitsChecked(ProgrammerHost& host, int level) {
    if (!WriteLockBits(host, level)) return LockWriteCheck::NotSent;
    if (!DeviceCanReadLockBits()) return LockWriteCheck::Unchecked;
    const std::optional<std::uint8_t> bits = ReadLockBits(host);
    if (!bits) return LockWriteCheck::NotReadBack;
    return *bits == LockLevelValues[static_cast<std::size_t>(level)] ? LockWriteCheck::Written : LockWriteCheck::Differs;
}

std::optional<std::uint8_t> ReadLockBits(ProgrammerHost& host) {
    if (!DeviceCanReadLockBits()) return std::nullopt;
    const std::int32_t code = DeviceParams.ReadLockBit;
    std::uint8_t answer = 0;
    if (!ReadInOneStay(host, [&] { answer = SendInstruction(InstructionByte(code, 0), InstructionByte(code, 1), 0x00, 0x00); }))
        return std::nullopt;
    const bool lb1 = (answer & InstructionByte(code, 2)) != 0;
    const bool lb2 = (answer & InstructionByte(code, 3)) != 0;
    return static_cast<std::uint8_t>((lb1 ? 0x01 : 0x00) | (lb2 ? 0x02 : 0x00));
}
