#include "link/ReadBack.h"

#include "device/DeviceParams.h"
#include "link/DeviceInstructions.h"
#include "link/IspInstructions.h"
#include "link/LockLevels.h"
#include "link/ProgrammingSession.h"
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
    const bool failed = host.Session().Line.Failed();
    if (entered) LeaveProgramming(host);
    return !failed;
}

}  // namespace

std::optional<std::uint8_t> ReadFuseChecked(ProgrammerHost& host, int fuse) {
    if (!DeviceCanReadFuse(host.Session().Device, fuse)) return std::nullopt;
    std::uint8_t value = 0xFF;
    if (!ReadInOneStay(host, [&] { value = ReadFuse(host, fuse); })) return std::nullopt;
    return value;
}

std::optional<std::array<std::uint8_t, 3>> ReadFusesChecked(ProgrammerHost& host, int count) {
    for (int fuse = 0; fuse < count && fuse < 3; ++fuse)
        if (!DeviceCanReadFuse(host.Session().Device, fuse)) return std::nullopt;
    std::array<std::uint8_t, 3> values;
    values.fill(0xFF);
    const bool read = ReadInOneStay(host, [&] {
        for (int fuse = 0; fuse < count && fuse < 3; ++fuse) values[static_cast<std::size_t>(fuse)] = ReadFuse(host, fuse);
    });
    if (!read) return std::nullopt;
    return values;
}

FuseWriteCheck WriteFuseChecked(ProgrammerHost& host, std::uint8_t value, int fuse, std::uint8_t* readBack) {
    if (!WriteFuse(host, value, fuse)) return FuseWriteCheck::NotSent;
    const std::optional<std::uint8_t> back = ReadFuseChecked(host, fuse);
    if (!back) return FuseWriteCheck::NotReadBack;
    if (readBack) *readBack = *back;
    return FuseReadsAsWritten(host.Session(), *back, value, fuse) ? FuseWriteCheck::Written : FuseWriteCheck::Differs;
}

Outcome OutcomeOf(const ProgrammerHost& host, FuseWriteCheck check) {
    switch (check) {
    case FuseWriteCheck::Written: return Outcome::Done;
    case FuseWriteCheck::NotSent: return LinkFailure(host, Outcome::WriteFailed);
    case FuseWriteCheck::NotReadBack: return LinkFailure(host, Outcome::ReadFailed);
    case FuseWriteCheck::Differs: return Outcome::WrittenNotTaken;
    }
    return Outcome::WriteFailed;
}

std::uint8_t ComparedFuseBits(const ProgrammingSession& session, int fuse) {
    const TDeviceParams& device = session.Device;
    if (!DeviceCanReadFuse(device, fuse) || !DeviceCanWriteFuse(device, fuse)) return 0;
    const auto index = static_cast<std::size_t>(fuse);
    auto bits = static_cast<std::uint8_t>(device.FuseForms.Read[index]->CarriedBits() &
                                          device.FuseForms.Write[index]->CarriedBits());
    if (!FuseBitsUnknown(session, fuse)) {
        std::uint8_t named = 0;
        for (std::size_t bit = 0; bit < 8; ++bit)
            if (session.Fuses()->Fuse(fuse)->Bits[bit]) named = static_cast<std::uint8_t>(named | (1u << bit));
        // A layout that names no bit of the fuse tells nothing of which bits it has.
        if (named != 0) bits &= named;
    }
    return bits;
}

bool FuseReadsAsWritten(const ProgrammingSession& session, std::uint8_t readBack, std::uint8_t value, int fuse) {
    const std::uint8_t compared = ComparedFuseBits(session, fuse);
    return ((readBack ^ FuseValueWritten(session, value, fuse)) & compared) == 0;
}

bool FuseBitsUnknown(const ProgrammingSession& session, int fuse) {
    return session.Fuses() == nullptr || session.Fuses()->Fuse(fuse) == nullptr;
}

LockWriteReadBack WriteLockBitsChecked(ProgrammerHost& host, int level) {
    if (const Outcome sent = WriteLockBitsOutcome(host, level); sent != Outcome::Done)
        return {LockWriteCheck::NotSent, sent};
    if (!DeviceCanReadLockBits(host.Session().Device)) return {LockWriteCheck::Unchecked, Outcome::Done};
    const std::optional<std::uint8_t> bits = ReadLockBits(host);
    if (!bits) return {LockWriteCheck::NotReadBack, LinkFailure(host, Outcome::ReadFailed)};
    if (*bits != LockLevelValues[static_cast<std::size_t>(level)])
        return {LockWriteCheck::Differs, Outcome::WrittenNotTaken};
    return {LockWriteCheck::Written, Outcome::Done};
}

std::optional<std::uint8_t> ReadLockBits(ProgrammerHost& host) {
    ProgrammingSession& session = host.Session();
    if (!DeviceCanReadLockBits(session.Device)) return std::nullopt;
    const std::int32_t code = session.Device.ReadLockBit;
    std::uint8_t answer = 0;
    if (!ReadInOneStay(host, [&] { answer = SendInstruction(session, InstructionByte(code, 0), InstructionByte(code, 1), 0x00, 0x00); }))
        return std::nullopt;
    const bool lb1 = (answer & InstructionByte(code, 2)) != 0;
    const bool lb2 = (answer & InstructionByte(code, 3)) != 0;
    return static_cast<std::uint8_t>((lb1 ? 0x01 : 0x00) | (lb2 ? 0x02 : 0x00));
}
