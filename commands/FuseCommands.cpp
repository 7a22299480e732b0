#include "commands/FuseCommands.h"

#include <algorithm>

#include "chip/ChipAccess.h"
#include "chip/SessionFuses.h"
#include "commands/CommandOutcome.h"
#include "commands/FuseText.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceRecord.h"

int FusePlaces(const ProgrammingSession& session) { return FusePlaceCount(session.Record); }

std::string FuseKey(const ProgrammingSession& session, int fuse) { return FuseKeyOf(session.Record, fuse); }

std::string FuseDisplayName(ProgrammerHost& host, int fuse)
{
    const DeviceRecord* record = host.Session().Record;
    if (FusesGoByName(record))
        return fuse >= 0 && fuse < FusePlaces(host.Session()) ? record->Fuses[static_cast<std::size_t>(fuse)].Name
                                                              : std::string();
    switch (fuse) {
    case 0: return host.Translate("Low fuse");
    case 1: return host.Translate("High fuse");
    default: return host.Translate("Extended fuse");
    }
}

const char* FuseBoxRefusalOf(const ProgrammingSession& session, int fuse)
{
    return FusesGoByName(session.Record) ? FuseTextRefusal : FuseBoxRefusal(fuse);
}

int ChipFuseCount(const ProgrammingSession& session)
{
    const FuseLayout* layout = session.Fuses();
    int count = FusesGoByName(session.Record) ? FusePlaces(session)
                : layout                      ? std::min(FuseCount, static_cast<int>(layout->Fuses.size()))
                                              : FuseCount;
    const ChipAbilities can = session.Chip().Can();
    while (count > 0 && !can.CanReadFuse(count - 1))
        --count;
    return count;
}

bool FuseCanBeRead(const ProgrammingSession& session, int fuse) { return session.Chip().Can().CanReadFuse(fuse); }

bool FuseCanBeWritten(const ProgrammingSession& session, int fuse) { return session.Chip().Can().CanWriteFuse(fuse); }

const char* FuseNotReadableMessage(const ProgrammingSession& session, int fuse)
{
    return DeviceCanReadFuse(session.Device, fuse) ? FusesNotReadableHereMessage : FusesNotReadableMessage;
}

std::optional<int> FirstUnwritableFuse(const ProgrammingSession& session, const std::vector<bool>& asked)
{
    for (int fuse = 0; fuse < static_cast<int>(asked.size()); ++fuse) {
        if (asked[static_cast<std::size_t>(fuse)] && !FuseCanBeWritten(session, fuse))
            return fuse;
    }
    return std::nullopt;
}

FuseSendResult SendFuse(ProgrammerHost& host, std::uint8_t value, int fuse)
{
    FuseSendResult result;
    result.Sent = FuseValueWritten(host.Session(), value, fuse);
    const Outcome sent = host.Session().Chip().WriteFuse(host, fuse, value);
    result.Code = sent == Outcome::Done || sent == Outcome::NotSupported ? sent : FailedStep(host, Outcome::WriteFailed);
    return result;
}

FuseReadResult ReadOneFuse(ProgrammerHost& host, int fuse)
{
    if (!FuseCanBeRead(host.Session(), fuse))
        return {FuseReadOutcome::NotReadable, 0, Outcome::NotSupported};
    const std::optional<std::uint8_t> value = ReadFuseChecked(host, fuse);
    if (!value)
        return {FuseReadOutcome::Failed, 0, FailedStep(host, Outcome::ReadFailed)};
    return {FuseReadOutcome::Read, *value, Outcome::Done};
}

ChipFusesResult ReadChipFuses(ProgrammerHost& host)
{
    ChipFusesResult result;
    result.Count = ChipFuseCount(host.Session());
    const auto values = ReadFusesChecked(host, result.Count);
    if (!values) {
        result.Code = FailedStep(host, Outcome::ReadFailed);
        return result;
    }
    result.Read = true;
    result.Bytes = *values;
    for (std::size_t fuse = 0; fuse < result.Values.size() && fuse < values->size(); ++fuse)
        result.Values[fuse] = (*values)[fuse];
    result.Code = Outcome::Done;
    return result;
}

FuseWriteResult WriteOneFuse(ProgrammerHost& host, std::uint8_t value, int fuse)
{
    FuseWriteResult result;
    result.Sent = FuseValueWritten(host.Session(), value, fuse);
    if (!FuseCanBeWritten(host.Session(), fuse)) {
        result.Outcome = FuseWriteOutcome::NotWritable;
        result.Code = Outcome::NotSupported;
        return result;
    }
    const FuseWriteCheck check = WriteFuseChecked(host, value, fuse, &result.ReadBack);
    result.Code = StoppedWins(host, OutcomeOf(host, check));
    switch (check) {
    case FuseWriteCheck::Written: result.Outcome = FuseWriteOutcome::Written; break;
    case FuseWriteCheck::NotSent: result.Outcome = FuseWriteOutcome::NotSent; break;
    case FuseWriteCheck::NotReadBack: result.Outcome = FuseWriteOutcome::NotReadBack; break;
    case FuseWriteCheck::Differs:
        result.Outcome = FuseWriteOutcome::Differs;
        result.UnusedBitsMayDiffer = FuseBitsUnknown(host.Session(), fuse);
        break;
    }
    return result;
}

FuseReadBackComparison CompareFusesReadBack(const ProgrammingSession& session,
                                            std::span<const std::optional<std::uint8_t>> wanted,
                                            const std::vector<std::uint8_t>& readBack)
{
    FuseReadBackComparison comparison;
    for (std::size_t index = 0; index < wanted.size() && index < readBack.size(); ++index) {
        const int fuse = static_cast<int>(index);
        // Only the bits the chip has are compared: the others read 1 whatever was sent.
        if (wanted[index] && !FuseReadsAsWritten(session, readBack[index], *wanted[index], fuse)) {
            comparison.Differing.push_back(fuse);
            comparison.UnusedBitsMayDiffer = comparison.UnusedBitsMayDiffer || FuseBitsUnknown(session, fuse);
        }
    }
    return comparison;
}

LockWriteResult WriteLockLevel(ProgrammerHost& host, int level)
{
    const LockWriteReadBack written = WriteLockBitsChecked(host, level);
    const bool taken = written.Code == Outcome::Done;
    return {written.Check, taken, StoppedWins(host, written.Code)};
}
