#include "commands/ReadBack.h"

#include <algorithm>

#include "chip/ChipAccess.h"
#include "chip/ChipFailure.h"
#include "chip/SessionFuses.h"
#include "commands/FuseText.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceParams.h"
#include "device/DeviceRecord.h"
#include "device/LockLevels.h"

namespace {

ChipAccess& ChipOf(ChipHost& host) { return host.Session().Chip(); }

}  // namespace

std::optional<std::uint8_t> ReadFuseChecked(ProgrammerHost& host, int fuse) {
    return ChipOf(host).ReadFuse(host, fuse).AsOptional();
}

std::optional<std::vector<std::uint8_t>> ReadFusesChecked(ProgrammerHost& host, int count) {
    ChipAccess& chip = ChipOf(host);
    const ChipAbilities can = chip.Can();
    const int places = FusePlaceCount(host.Session().Record);
    count = std::min(count, places);
    for (int fuse = 0; fuse < count; ++fuse)
        if (!can.CanReadFuse(fuse)) return std::nullopt;
    std::vector<std::uint8_t> values(static_cast<std::size_t>(places), 0xFF);
    // One stay for all of them, entered here unless the caller is in one already.
    const bool entered = !host.InProgMode;
    if (entered && chip.Begin(host) != Outcome::Done) return std::nullopt;
    bool read = true;
    for (int fuse = 0; fuse < count && read; ++fuse) {
        const Result<std::uint8_t> value = chip.ReadFuse(host, fuse);
        if (value) values[static_cast<std::size_t>(fuse)] = *value;
        read = value.Ok();
    }
    if (entered) chip.End(host);
    if (!read || chip.Failed()) return std::nullopt;
    return values;
}

FuseWriteCheck WriteFuseChecked(ProgrammerHost& host, std::uint8_t value, int fuse, std::uint8_t* readBack) {
    if (ChipOf(host).WriteFuse(host, fuse, value) != Outcome::Done) return FuseWriteCheck::NotSent;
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
    if (FusesGoByName(session.Record)) return 0xFF;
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
    if (FusesGoByName(session.Record)) return false;
    return session.Fuses() == nullptr || session.Fuses()->Fuse(fuse) == nullptr;
}

LockWriteReadBack WriteLockBitsChecked(ProgrammerHost& host, int level) {
    ChipAccess& chip = ChipOf(host);
    if (const Outcome sent = chip.WriteLock(host, level); sent != Outcome::Done)
        return {LockWriteCheck::NotSent, sent};
    if (!chip.Can().ReadLock) return {LockWriteCheck::Unchecked, Outcome::Done};
    const Result<LockState> held = chip.ReadLock(host);
    // A UPDI part's lock takes hold as the chip leaves programming: from then on the chip answers
    // only that it is locked, which is the read-back of a lock written.
    const DeviceRecord* record = host.Session().Record;
    const bool updi = record != nullptr && record->Interface == ProgrammingInterface::Updi;
    if (!held && updi && level > 0 && held.Code() == Outcome::ChipLocked) {
        host.LastLinkDiagnosis = {};
        return {LockWriteCheck::Written, Outcome::Done};
    }
    if (!held) return {LockWriteCheck::NotReadBack, LinkFailure(host, Outcome::ReadFailed)};
    // A UPDI part has one lock, which forbids reading and writing alike: levels 1 and 2 both ask
    // for it.
    const bool taken = updi ? (held->Level > 0) == (level > 0) : held->Level == level;
    if (!taken) return {LockWriteCheck::Differs, Outcome::WrittenNotTaken};
    return {LockWriteCheck::Written, Outcome::Done};
}

std::optional<std::uint8_t> ReadLockBits(ProgrammerHost& host) {
    const Result<LockState> held = ChipOf(host).ReadLock(host);
    if (!held) return std::nullopt;
    return held->Bits;
}
