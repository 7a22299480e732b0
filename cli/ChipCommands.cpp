#include "cli/ChipCommands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "cli/ChipFailure.h"
#include "cli/ImageFiles.h"
#include "commands/ChipChangesText.h"
#include "commands/CommandOutcome.h"
#include "commands/Commands.h"
#include "commands/FuseBitNames.h"
#include "commands/FuseCommands.h"
#include "commands/FuseGuardText.h"
#include "commands/FuseText.h"
#include "commands/SignatureAtStart.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"

namespace {

// The outcome's words, as the window shows them (OutcomeMessage); where they begin with the
// port's cause, that is not told again after them.
Outcome Report(const CommandOutcome& outcome, CliHost& host, const CliOutput& output) {
    host.FinishProgress();
    // A stopped command did not do all it says: steps after the stop were refused.
    const CommandOutcome told = Finished(host, outcome);
    const std::string text = OutcomeMessage(host, told, host.Wording);
    if (told.Succeeded)
        return output.Succeed(text);
    host.DiagnosisTold = host.DiagnosisTold || StartsWithPortCause(host, told);
    // Each line of the words on stderr names the program, as every other line there does.
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        output.Note(text.substr(start, end - start));
        start = end + 1;
    }
    return output.Fail(told.Code, text.substr(start));
}

// The signature check of a command that has one of its own; Done, or the failure after
// reporting it. chip: what the run wrote before, told if a stop comes here.
Outcome CheckSignature(CliHost& host, const CliOutput& output, const ChipChanges& chip = {}) {
    const SignatureCheck signature = CheckSignatureAtStart(host, host.Session().Device.Signature);
    if (signature)
        return Outcome::Done;
    CommandOutcome failure = SignatureFailure(host, signature.Read);
    failure.Chip = chip;
    return Report(failure, host, output);
}

// The checks a chip must pass before something is written that is not memory: the wrong chip's
// fuses or lock bits could mean something else entirely. Done, or the failure after reporting it.
Outcome SignatureAccepted(const CliArguments& args, CliHost& host, const CliOutput& output,
                          const ChipChanges& chip = {}) {
    return args.NoSignature ? Outcome::Done : CheckSignature(host, output, chip);
}

// The values of the fuses the chip has ("low=62 high=D9", "wdtcfg=00 bodcfg=00 ..."), then the
// names of the programmed bits where the chip's layout is known.
std::string FuseLine(const ProgrammingSession& session, const std::vector<std::uint8_t>& values) {
    std::string line;
    for (int fuse = 0; fuse < ChipFuseCount(session) && fuse < static_cast<int>(values.size()); ++fuse) {
        char value[4];
        std::snprintf(value, sizeof value, "%02X", values[static_cast<std::size_t>(fuse)]);
        line += (fuse == 0 ? "" : " ") + FuseKey(session, fuse) + "=" + value;
    }
    const FuseLayout* layout = session.Fuses();
    if (layout && !FusesGoByName(session.Record)) {
        std::array<std::uint8_t, MaxFuseBytes> classic{0xFF, 0xFF, 0xFF};
        std::copy_n(values.begin(), std::min<std::size_t>(values.size(), classic.size()), classic.begin());
        const std::string names = ProgrammedBitNames(*layout, classic);
        if (!names.empty())
            line += " " + names;
    }
    return line;
}

Outcome RunFuseRead(CliHost& host, const CliOutput& output) {
    if (ChipFuseCount(host.Session()) == 0)
        return output.Fail(Outcome::NotSupported, host.Translate(FuseNotReadableMessage(host.Session(), 0)));
    const ChipFusesResult fuses = ReadChipFuses(host);
    if (!fuses.Read)
        return FailChipCommand(host, output, host.Translate("The fuses could not be read"), fuses.Code);
    return output.Succeed(FuseLine(host.Session(), fuses.Bytes));
}

// Whether the fuses asked for (values and bits by name) can be written to this chip at all;
// Done, or the failure after reporting it.
Outcome RefuseUnwritableFuses(const FuseBitChanges& bits, CliHost& host, const CliOutput& output) {
    // Nothing is sent to a chip whose fuses cannot be written in this way at all.
    const int places = FusePlaces(host.Session());
    std::vector<bool> asked(static_cast<std::size_t>(places));
    for (int fuse = 0; fuse < places; ++fuse) {
        const auto changed = [&](const FuseBitChange& change) { return change.Fuse == fuse; };
        asked[static_cast<std::size_t>(fuse)] =
            !host.FuseText(fuse).empty() || std::any_of(bits.Changes.begin(), bits.Changes.end(), changed);
    }
    if (const std::optional<int> fuse = FirstUnwritableFuse(host.Session(), asked))
        return output.Fail(Outcome::NotSupported,
                           host.Translate(FusesNotWritableMessage) + ": " + FuseKey(host.Session(), *fuse));
    // A value for a fuse the chip lacks would go nowhere, and could not be read back either.
    for (int fuse = ChipFuseCount(host.Session()); fuse < places; ++fuse) {
        if (!host.FuseText(fuse).empty())
            return output.Fail(Outcome::UsageError,
                               host.Translate(NoSuchFuseMessage) + ": " + FuseKey(host.Session(), fuse));
    }
    return Outcome::Done;
}

// chip: what the run wrote before; each fuse sent is added to it, so that a stop tells it.
Outcome RunFuseWrite(const CliArguments& args, CliHost& host, const CliOutput& output, ChipChanges& chip) {
    const FuseBitChanges bits =
        ResolveFuseBitChanges(args.FuseBitChanges, host.Session().Fuses());
    if (!bits.Error.empty())
        return output.Fail(Outcome::UsageError, host.Translate(bits.Error) + (bits.Name.empty() ? "" : ": " + bits.Name));
    if (const Outcome refused = RefuseUnwritableFuses(bits, host, output); refused != Outcome::Done)
        return refused;
    if (const Outcome accepted = SignatureAccepted(args, host, output, chip); accepted != Outcome::Done)
        return accepted;
    const ProgrammingSession& session = host.Session();
    const int places = FusePlaces(session);
    std::vector<std::optional<std::uint8_t>> wanted(static_cast<std::size_t>(places));
    for (int fuse = 0; fuse < places; ++fuse)
        wanted[fuse] = ParseFuseText(host.FuseText(fuse));  // empty: not given
    if (!bits.Changes.empty()) {
        // Bits by name change the value given, or else the one the chip holds.
        std::optional<ChipFusesResult> read;
        for (const FuseBitChange& change : bits.Changes) {
            if (wanted[change.Fuse])
                continue;
            if (!read)
                read = ReadChipFuses(host);
            if (!read->Read)
                return FailChipCommand(host, output, host.Translate("The fuses could not be read"), read->Code, chip);
            wanted[change.Fuse] = read->Bytes[change.Fuse];
        }
        for (int fuse = 0; fuse < places; ++fuse)
            if (wanted[fuse]) wanted[fuse] = ApplyFuseBitChanges(*wanted[fuse], fuse, bits.Changes);
    }
    // Each write enters and leaves programming mode, as the fuse panel's buttons do; leaving
    // gives the chip the time it needs to program the fuse before the next instruction.
    for (int fuse = 0; fuse < places; ++fuse) {
        if (!wanted[fuse])
            continue;
        const FuseSendResult sent = SendFuse(host, *wanted[fuse], fuse);
        if (sent.Code != Outcome::Done) {
            return FailChipCommand(host, output,
                                   host.Translate("The fuse could not be written") + ": " + FuseKey(session, fuse),
                                   FailedStep(host, Outcome::WriteFailed), chip);
        }
        const std::uint8_t written = sent.Sent;
        chip.Fuses.push_back({fuse, written});
        if (written != *wanted[fuse]) {
            char change[16];
            std::snprintf(change, sizeof change, "=%02X -> %02X", *wanted[fuse], written);
            output.Out << FuseKey(session, fuse) << change << ": "
                       << host.Translate("changed so that the chip stays programmable") << '\n';
            // Why, under it, for a part whose fuses go by name: the UPDI pin's setting is kept.
            if (FusesGoByName(session.Record))
                for (const std::string& note : SelectedFuseGuardNotes(host, *wanted[fuse], fuse))
                    output.Out << "  " << note << '\n';
        }
    }
    // What the chip holds now, as "fuse read" prints it. A fuse that reads back other than the
    // byte sent (after the guard) was not written: lock bits that protect the fuses, for one.
    const ChipFusesResult values = ReadChipFuses(host);
    if (!values.Read)
        return FailChipCommand(host, output, host.Translate("The fuses could not be read"), values.Code, chip);
    const FuseReadBackComparison comparison = CompareFusesReadBack(session, wanted, values.Bytes);
    output.Succeed(FuseLine(session, values.Bytes));
    if (!comparison.Differing.empty()) {
        std::string differing;
        for (const int fuse : comparison.Differing)
            differing += std::string(differing.empty() ? "" : " ") + FuseKey(session, fuse);
        return output.Fail(Outcome::WrittenNotTaken,
                           host.Translate(FuseWriteErrorMessage) + ": " + differing +
                               (comparison.UnusedBitsMayDiffer ? " (" + host.Translate(UnusedFuseBitsNote) + ")" : ""));
    }
    return Outcome::Done;
}

// The lock bits are read back where the device can report them: lock bits cannot be cleared
// but by a chip erase, so "lock 0" on a locked chip changes nothing and must not pass for done.
// chip: what the run wrote before, told if a stop comes here.
Outcome RunLock(const CliArguments& args, CliHost& host, const CliOutput& output, ChipChanges chip = {}) {
    if (const Outcome accepted = SignatureAccepted(args, host, output, chip); accepted != Outcome::Done)
        return accepted;
    const int level = args.ProtectLevel.value_or(0);
    const std::string shownLevel = ": " + std::to_string(level);
    const LockWriteResult lock = WriteLockLevel(host, level);
    switch (lock.Check) {
    case LockWriteCheck::Written:
        return output.Succeed(host.Translate("Lock bits written") + shownLevel);
    case LockWriteCheck::Unchecked:
        return output.Succeed(host.Translate("Lock bits sent; the device cannot read them back, so they were not checked") +
                              shownLevel);
    case LockWriteCheck::NotSent:
        return FailChipCommand(host, output, host.Translate("The lock bits could not be written"), lock.Code, chip);
    case LockWriteCheck::NotReadBack:
        chip.LockBitsWritten = true;
        return FailChipCommand(host, output, host.Translate("The lock bits could not be read back"), lock.Code, chip);
    case LockWriteCheck::Differs:
        break;
    }
    return output.Fail(Outcome::WrittenNotTaken,
                       host.Translate("Lock Bits Error") + ": " +
                           host.Translate("the lock bits read back are not those of the level asked for") + shownLevel);
}

// program, and with --fuses-from-file the fuses and then the lock bits of the ELF program, each
// as fuse write and lock write them (the guard, the signature, the read-back). What cannot be
// written to this chip is found before the memories are touched. "Program End" comes last, once
// it can say which fuses were written; a step that fails after the memories says so instead.
Outcome RunProgram(const CliArguments& args, CliHost& host, const CliOutput& output) {
    bool fuses = false;
    for (int fuse = 0; fuse < FusePlaces(host.Session()); ++fuse)
        fuses = fuses || !host.FuseText(fuse).empty();
    if (args.FusesFromFile) {
        if (const Outcome refused = RefuseUnwritableFuses({}, host, output); refused != Outcome::Done)
            return refused;
        if (args.FileLockLevel && DeviceParams.WriteLockBit == 0)
            return output.Fail(Outcome::NotSupported, host.Translate("The lock bits could not be written"));
    }
    CommandOutcome programmed = Finished(host, ProgramCommand(host));
    if (!programmed.Succeeded || !args.FusesFromFile)
        return Report(programmed, host, output);
    host.FinishProgress();
    if (fuses) {
        if (const Outcome fused = RunFuseWrite(args, host, output, programmed.Chip); fused != Outcome::Done)
            return fused;
    }
    if (args.FileLockLevel) {
        CliArguments lock = args;
        lock.ProtectLevel = args.FileLockLevel;
        if (const Outcome locked = RunLock(lock, host, output, programmed.Chip); locked != Outcome::Done)
            return locked;
        programmed.Chip.LockBitsWritten = true;
    }
    return Report(programmed, host, output);
}

Outcome RunRead(const CliArguments& args, CliHost& host, const CliOutput& output) {
    const CommandOutcome outcome = ReadCommand(host);
    host.FinishProgress();
    // A stopped read writes no file: half a chip must not look like a whole one.
    if (!outcome.Succeeded || host.StopRequested())
        return Report(outcome, host, output);
    const CliTranslator translate = [&host](const std::string& english) { return host.Translate(english); };
    if (const Outcome saved = SaveImageFile(args.CodeFile, CodeBuffer, output, translate); saved != Outcome::Done)
        return saved;
    if (args.DataFile) {
        if (const Outcome saved = SaveImageFile(*args.DataFile, DataBuffer, output, translate); saved != Outcome::Done)
            return saved;
    }
    if (args.UserRowFile && host.UserRowImage())
        return SaveImageFile(*args.UserRowFile, *host.UserRowImage(), output, translate);
    return Outcome::Done;
}

}  // namespace

Outcome RunChipCommand(const CliArguments& args, CliHost& host, const CliOutput& output) {
    switch (args.Command) {
    case CliCommand::Signature:
        if (const Outcome checked = CheckSignature(host, output); checked != Outcome::Done)
            return checked;
        return output.Succeed(host.Translate("Signature OK"));
    case CliCommand::Read:
        return RunRead(args, host, output);
    case CliCommand::Program:
        return RunProgram(args, host, output);
    case CliCommand::Verify:
        return Report(VerifyCommand(host), host, output);
    case CliCommand::BlankCheck:
        return Report(BlankCheckCommand(host), host, output);
    case CliCommand::Erase:
        return Report(DeviceEraseCommand(host), host, output);
    case CliCommand::FuseRead:
        return RunFuseRead(host, output);
    case CliCommand::FuseWrite: {
        ChipChanges chip;
        return RunFuseWrite(args, host, output, chip);
    }
    case CliCommand::Lock:
        return RunLock(args, host, output);
    default:
        return output.Fail(Outcome::UsageError, "this command does not talk to the chip");
    }
}
