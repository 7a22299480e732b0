#include "isp/IspChipAccess.h"

#include <cassert>

#include "chip/ChipFailure.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceInstructions.h"
#include "device/LockLevels.h"
#include "isp/ChipSignature.h"
#include "isp/IspInstructions.h"
#include "isp/MemoryTransfer.h"

namespace {

// The read-signature instruction of the classic parts: every AVR answers it, so a device whose
// record has none (or a detection before any device is chosen) still reads its chip's.
constexpr std::int32_t ClassicReadSignature = 0x30;

// Runs read in one stay in programming mode, entered here (and left) unless the caller is in it
// already, so that the outcome of the stay is known: Done, or why it could not be made.
template <class Read>
Outcome ReadInOneStay(ChipHost& host, IspChannel& channel, Read read) {
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return EnterFailure(host);
    read();
    const bool failed = channel.Failed();
    if (entered) LeaveProgramming(host);
    return failed ? Outcome::LineFailed : Outcome::Done;
}

int LevelOfLockBits(std::uint8_t bits) {
    for (std::size_t level = 0; level < LockLevelValues.size(); ++level)
        if (bits == LockLevelValues[level]) return static_cast<int>(level);
    return -1;
}

}  // namespace

IspChipAccess::IspChipAccess(ProgrammingSession& session, IspChannel& channel)
    : TheSession(session), TheChannel(channel) {}

ChipAbilities IspChipAccess::Can() const {
    const TDeviceParams& device = TheSession.Device;
    const std::uint32_t answers = TheChannel.Traits().AnswerBits;
    const bool fourthByte = (FourthByteAnswer & ~answers) == 0;
    ChipAbilities can;
    can.Memories.push_back({Memory::Code, DefinesInstruction(device.ReadProgram) && fourthByte,
                            DeviceCanWriteCode(device)});
    can.Memories.push_back({Memory::Data, DeviceCanReadEeprom(device) && fourthByte, DeviceCanWriteEeprom(device)});
    for (int fuse = 0; fuse < 3; ++fuse)
        can.Fuses.push_back({fuse, ChannelCanReadFuse(TheSession, fuse), DeviceCanWriteFuse(device, fuse)});
    can.ReadSignature = device.ReadSignature != 0 && fourthByte;
    can.Erase = device.ChipErase != 0;
    can.ReadLock = DeviceCanReadLockBits(device) && fourthByte;
    can.WriteLock = device.WriteLockBit != 0;
    can.LineDiagnosis = TheChannel.Traits().LineDiagnosis;
    return can;
}

Outcome IspChipAccess::Begin(ChipHost& host) { return EnterProgramming(host) ? Outcome::Done : EnterFailure(host); }

void IspChipAccess::End(ChipHost& host) {
    if (host.InProgMode || TheChannel.IsOpen()) LeaveProgramming(host);
}

bool IspChipAccess::Failed() const { return TheChannel.Failed(); }

Result<std::uint32_t> IspChipAccess::ReadSignature(ChipHost& host) {
    const std::int32_t own = TheSession.Device.ReadSignature;
    if (const std::optional<std::uint32_t> signature =
            ReadChipSignature(host, own != 0 ? own : ClassicReadSignature))
        return Result<std::uint32_t>::Of(*signature);
    return Result<std::uint32_t>::Failed(host.StopRequested() ? Outcome::Stopped
                                                              : LinkFailure(host, Outcome::ReadFailed));
}

Outcome IspChipAccess::Erase(ChipHost& host) { return EraseChipOutcome(host); }

Outcome IspChipAccess::ReadMemory(ChipHost& host, Memory memory, std::uint8_t* image, int count) {
    return ReadMemoryBytes(host, memory, image, count);
}

Outcome IspChipAccess::WriteMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                                   const ErasedBeforeWrite& erased) {
    return WriteMemoryBytes(host, memory, image, count, erased);
}

Outcome IspChipAccess::VerifyMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count) {
    return VerifyMemoryBytes(host, memory, image, count);
}

Outcome IspChipAccess::ReadBytes(ChipHost& host, Memory memory, std::uint32_t address, std::uint8_t* out,
                                 int count) {
    const TDeviceParams& device = TheSession.Device;
    const bool code = memory == Memory::Code;
    if (!code && memory != Memory::Data) return Outcome::NotSupported;
    if (!DefinesInstruction(code ? device.ReadProgram : device.ReadEEPROM)) return Outcome::NotSupported;
    return ReadInOneStay(host, TheChannel, [&] {
        for (int k = 0; k < count; ++k) {
            const int at = static_cast<int>(address) + k;
            out[k] = code ? ReadCodeByte(host, at) : ReadDataByte(host, at);
        }
    });
}

Result<std::uint8_t> IspChipAccess::ReadFuse(ChipHost& host, int fuse) {
    if (!ChannelCanReadFuse(TheSession, fuse)) return Result<std::uint8_t>::Failed(Outcome::NotSupported);
    std::uint8_t value = 0xFF;
    const Outcome read = ReadInOneStay(host, TheChannel, [&] { value = ::ReadFuse(host, fuse); });
    if (read != Outcome::Done) return Result<std::uint8_t>::Failed(read);
    return Result<std::uint8_t>::Of(value);
}

Outcome IspChipAccess::WriteFuse(ChipHost& host, int fuse, std::uint8_t value) {
    if (!DeviceCanWriteFuse(TheSession.Device, fuse)) return Outcome::NotSupported;
    if (::WriteFuse(host, value, fuse)) return Outcome::Done;
    return LinkFailure(host, Outcome::WriteFailed);
}

Result<LockState> IspChipAccess::ReadLock(ChipHost& host) {
    const TDeviceParams& device = TheSession.Device;
    if (!DeviceCanReadLockBits(device)) return Result<LockState>::Failed(Outcome::NotSupported);
    const std::int32_t code = device.ReadLockBit;
    std::uint8_t answer = 0;
    const Outcome read = ReadInOneStay(host, TheChannel, [&] {
        answer = SendInstruction(TheSession, InstructionByte(code, 0), InstructionByte(code, 1), 0x00, 0x00);
    });
    if (read != Outcome::Done) return Result<LockState>::Failed(read);
    const bool lb1 = (answer & InstructionByte(code, 2)) != 0;
    const bool lb2 = (answer & InstructionByte(code, 3)) != 0;
    const auto bits = static_cast<std::uint8_t>((lb1 ? 0x01 : 0x00) | (lb2 ? 0x02 : 0x00));
    return Result<LockState>::Of({bits, LevelOfLockBits(bits), answer});
}

Outcome IspChipAccess::WriteLock(ChipHost& host, int level) { return WriteLockBitsOutcome(host, level); }

IspChipAccess& IspOf(const ProgrammingSession& session) {
    auto* isp = dynamic_cast<IspChipAccess*>(&session.Chip());
    assert(isp != nullptr);
    return *isp;
}

IspChipAccess& IspOf(const ChipHost& host) { return IspOf(host.Session()); }
