// The Program command: signature check, chip erase, blank check, code write, EEPROM write (and
// the user row, where the host gives an image of it), verify, fuse write and lock bits, each
// switched by an option of the configuration dialog and each read when its step is reached. The
// command stops at the first failed check, and at a write or lock step that did not happen: a
// run that ends in "Program End" did everything asked.
// Whether the bytes arrived is the verify step's to tell, which is what the user asked for with
// chVerify.
#include "commands/Commands.h"

#include <optional>

#include "chip/ChipAccess.h"
#include "commands/CommandStay.h"
#include "commands/FuseCommands.h"
#include "commands/FuseText.h"
#include "commands/ImageExtent.h"
#include "commands/MemoryRoutines.h"
#include "commands/MemorySteps.h"
#include "commands/OutcomeText.h"
#include "commands/ProgramFuseStep.h"
#include "commands/SignatureAtStart.h"
#include "device/DeviceParams.h"

namespace {

// Asked after the words of a locked chip, before a Program that erases the chip unlocks it.
constexpr const char* UnlockByEraseQuestion = "Erase the chip to unlock it, and program it?";

// A run that ends early: what reached the chip until then goes with it.
CommandOutcome Stop(const char* message, Outcome code, const ChipChanges& chip = {})
{
    CommandOutcome outcome{message, false, false, code};
    outcome.Chip = chip;
    return outcome;
}

// A memory write step, noted in chip: one that began (no stop before it, which would refuse
// it before any byte) and did not run to its end leaves the memory partly written.
Outcome NotedWrite(ProgrammerHost& host, Memory memory, const std::uint8_t* image, int count, ChipChanges& chip)
{
    const bool began = !host.StopRequested() && count != 0;
    const Outcome written = WriteMemory(host, memory, image, count);
    // A memory the device cannot write is left out: nothing of it was sent.
    if (began && written != Outcome::Done && written != Outcome::NotSupported)
        chip.MemoryCut = true;
    return written;
}

CommandOutcome Program(ProgrammerHost& host)
{
    ProgrammingSession& session = host.Session();
    const TDeviceParams& device = session.Device;
    const std::vector<std::uint8_t>& code = session.CodeImage;
    const std::vector<std::uint8_t>& data = session.DataImage;
    const int codeCount = ImageExtent(code, device.CodeMemory);
    const int dataCount = ImageExtent(data, device.DataMemory);
    // The one question of the run comes before anything is sent, so the user is not asked in
    // the middle of it and an answer cannot leave a half-programmed chip.
    const FuseStepPlan fuses = host.Options().WriteFuse ? ConfirmedFuseWrites(host) : FuseStepPlan{};
    if (fuses.TextRefused)
        return Stop(FuseBoxRefusalOf(session, fuses.RefusedFuse), Outcome::UsageError);
    if (fuses.NotWritable)
        return Stop(FusesNotWritableMessage, Outcome::NotSupported);

    // A UPDI part's steps in one stay (commands/CommandStay.h); a locked chip, which no stay
    // reaches, gets one once it is unlocked.
    std::optional<CommandStay> stay;
    stay.emplace(host);
    ChipChanges chip;
    bool unlocked = false;
    if (host.Options().Signature) {
        SignatureCheck signature = CheckSignatureAtStart(host, device.Signature);
        // A locked chip answers nothing but a chip erase, which the run would send anyway: once
        // the user agrees to what it takes with it (the user row too), it unlocks the chip.
        const bool locked = !signature && FailedStep(host, Outcome::SignatureMismatch) == Outcome::ChipLocked;
        if (locked && host.Options().ChipErase &&
            host.AskYesNo(host.Translate(DiagnosisMessage(host.LastLinkDiagnosis)) + "\n" +
                          host.Translate(UnlockByEraseQuestion))) {
            const Outcome erased = host.Session().Chip().Erase(host);
            chip.Erased = EraseReachedChip(erased);
            if (erased != Outcome::Done)
                return Stop("ChipErase Error", erased, chip);
            unlocked = true;
            stay.reset();
            stay.emplace(host);
            signature = CheckSignatureAtStart(host, device.Signature);
        }
        if (!signature) {
            CommandOutcome failure = SignatureFailure(host, signature.Read);
            failure.Chip = chip;
            return failure;
        }
    }

    if (host.Options().ChipErase && !unlocked) {
        const Outcome erased = host.Session().Chip().Erase(host);
        chip.Erased = EraseReachedChip(erased);
        if (erased != Outcome::Done)
            return Stop("ChipErase Error", erased, chip);
    }

    if (host.Options().BankCheck) {
        host.SetModeLbl(host.Translate("Blank Check"));
        if (const Outcome checked = CheckMemoriesBlank(host); checked != Outcome::Done)
            return Stop("Blank Check Error!", checked, chip);
    }

    if (host.Options().WriteProg) {
        host.SetModeLbl(host.Translate("Program Device"));
        // A memory the device cannot write is left out; a write that did not run to its end
        // (no programming mode, a failed line) is a failure whether or not a verify follows.
        const Outcome written = NotedWrite(host, Memory::Code, code.data(), codeCount, chip);
        if (TransferFailed(written, codeCount) && session.Chip().Can().CanWrite(Memory::Code))
            return Stop("Write Error!", written, chip);
    }
    if (host.Options().WriteData) {
        host.SetModeLbl(host.Translate("Program Device"));
        const Outcome written = NotedWrite(host, Memory::Data, data.data(), dataCount, chip);
        if (TransferFailed(written, dataCount) && session.Chip().Can().CanWrite(Memory::Data))
            return Stop("Write Error!", written, chip);
    }
    // The user row, where the host gives an image of it: the chip erase leaves it alone, so it
    // is written whole every time.
    const std::vector<std::uint8_t>* row = host.UserRowImage();
    const int rowCount = row ? static_cast<int>(row->size()) : 0;
    if (row) {
        host.SetModeLbl(host.Translate("Program Device"));
        if (const Outcome written = NotedWrite(host, Memory::UserRow, row->data(), rowCount, chip);
            TransferFailed(written, rowCount))
            return Stop("Write Error!", written, chip);
    }
    chip.MemoryWritten = host.Options().WriteProg || host.Options().WriteData || row != nullptr;

    if (host.Options().Verify) {
        host.SetModeLbl(host.Translate("Verify Device"));
        // A memory that was not written in this run is not compared with the image.
        if (host.Options().WriteProg) {
            if (const Outcome verified = CompareMemory(host, Memory::Code, code.data(), codeCount);
                verified != Outcome::Done)
                return Stop("Verify Error!", verified, chip);
        }
        if (host.Options().WriteData) {
            if (const Outcome verified = CompareMemory(host, Memory::Data, data.data(), dataCount);
                verified != Outcome::Done)
                return Stop("Verify Error!", verified, chip);
        }
        if (row) {
            if (const Outcome verified = CompareMemory(host, Memory::UserRow, row->data(), rowCount);
                verified != Outcome::Done)
                return Stop("Verify Error!", verified, chip);
        }
        chip.Verified = host.Options().WriteProg || host.Options().WriteData || row != nullptr;
    }

    // Fuses go after the verify, so a chip whose memories failed keeps its clock and reset
    // settings, and before the lock bits, which may forbid further writes.
    if (const Outcome fused = WriteConfirmedFuses(host, fuses.Fuses, chip.Fuses); fused != Outcome::Done)
        return Stop(FuseWriteErrorMessage, fused, chip);

    // The user asked for a protected chip: a lock step that did not happen (no lock instruction,
    // no programming mode, no level selected, which WriteLockBits refuses without sending
    // anything) or that the chip did not take (a lower level on a locked chip that was not
    // erased) must not end in "Program End".
    if (host.Options().Protect) {
        const LockWriteResult lock = WriteLockLevel(host, host.Options().ProtectLevel);
        chip.LockBitsWritten = lock.Check != LockWriteCheck::NotSent;
        if (!lock.Taken)
            return Stop("Lock Bits Error", lock.Code, chip);
    }

    CommandOutcome end{ProgramEndMessage, true, false, Outcome::Done};
    end.Chip = chip;
    return end;
}

}  // namespace

CommandOutcome ProgramCommand(ProgrammerHost& host)
{
    return Finished(host, Program(host));
}
