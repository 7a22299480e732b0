#include "commands/SocketReads.h"

#include "commands/SignatureAtStart.h"
#include "link/DeviceInstructions.h"
#include "link/IspInstructions.h"
#include "link/SerialLine.h"

namespace {

// Why a read of host's session was not made: a stop, programming mode not entered, the line.
Outcome NotRead(const ProgrammerHost& host) {
    if (host.StopRequested()) return Outcome::Stopped;
    return LinkFailure(host, Outcome::ReadFailed);
}

// The lock byte's answer, in programming mode already.
std::uint8_t LockAnswer(ProgrammerHost& host) {
    const std::int32_t code = host.Session().Device.ReadLockBit;
    return SendInstruction(host.Session(), InstructionByte(code, 0), InstructionByte(code, 1), 0x00, 0x00);
}

}  // namespace

Result<std::uint32_t> ReadSocketSignature(ProgrammerHost& host) {
    // A signature read too fast for the chip's clock comes back with bits lost: another is read
    // at the factory clock's rate before a chip is said to be of another device.
    const SignatureCheck check = CheckSignatureAtStart(host, host.Session().Device.Signature);
    if (check.Read && !host.Session().Line.Failed()) return Result<std::uint32_t>::Of(*check.Read);
    return Result<std::uint32_t>::Failed(NotRead(host));
}

Result<std::uint8_t> ReadLockByte(ProgrammerHost& host) {
    if (!DeviceCanReadLockBits(host.Session().Device)) return Result<std::uint8_t>::Failed(Outcome::NotSupported);
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return Result<std::uint8_t>::Failed(NotRead(host));
    const std::uint8_t answer = LockAnswer(host);
    const bool failed = host.Session().Line.Failed();
    if (entered) LeaveProgramming(host);
    if (failed) return Result<std::uint8_t>::Failed(NotRead(host));
    return Result<std::uint8_t>::Of(answer);
}

std::uint8_t LockBitsOf(const TDeviceParams& device, std::uint8_t lockByte) {
    const bool lb1 = (lockByte & InstructionByte(device.ReadLockBit, 2)) != 0;
    const bool lb2 = (lockByte & InstructionByte(device.ReadLockBit, 3)) != 0;
    return static_cast<std::uint8_t>((lb1 ? 0x01 : 0x00) | (lb2 ? 0x02 : 0x00));
}

Result<std::vector<std::uint8_t>> ReadSerialPlace(ProgrammerHost& host, const SerialNumberPlace& place) {
    using Bytes = Result<std::vector<std::uint8_t>>;
    const TDeviceParams& device = host.Session().Device;
    const bool code = place.Memory == SerialMemory::Code;
    if (!DefinesInstruction(code ? device.ReadProgram : device.ReadEEPROM)) return Bytes::Failed(Outcome::ReadFailed);
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return Bytes::Failed(NotRead(host));
    bool locked = false;
    std::vector<std::uint8_t> held;
    if (DeviceCanReadLockBits(device)) {
        const std::uint8_t answer = LockAnswer(host);
        locked = !host.Session().Line.Failed() && LockForbidsReads(LockBitsOf(device, answer));
    }
    for (int k = 0; !locked && k < place.Width; ++k) {
        const int address = static_cast<int>(place.Address) + k;
        held.push_back(code ? ReadCodeByte(host, address) : ReadDataByte(host, address));
    }
    const bool failed = host.Session().Line.Failed();
    if (entered) LeaveProgramming(host);
    if (failed) return Bytes::Failed(NotRead(host));
    if (locked) return Bytes::Failed(Outcome::ChipLocked);
    return Bytes::Of(std::move(held));
}
