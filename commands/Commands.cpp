// Read, Verify, Blank check and Device erase. Each routine below enters and leaves programming
// mode by itself, so a command never leaves the target in reset whatever step it stops at.
#include "commands/Commands.h"

#include <algorithm>

#include "chip/ChipAccess.h"
#include "commands/CommandStay.h"
#include "commands/ImageExtent.h"
#include "commands/MemoryRoutines.h"
#include "commands/MemorySteps.h"
#include "commands/SignatureAtStart.h"
#include "device/DeviceParams.h"

namespace {

CommandOutcome Failure(const char* message, Outcome code, bool imagesChanged = false)
{
    return CommandOutcome{message, false, imagesChanged, code};
}

CommandOutcome Success(const char* message, bool imagesChanged = false)
{
    return CommandOutcome{message, true, imagesChanged, Outcome::Done};
}

CommandOutcome Read(ProgrammerHost& host)
{
    ProgrammingSession& session = host.Session();
    const TDeviceParams& device = session.Device;
    host.SetModeLbl(host.Translate("Read Device"));
    // A record that reached the images without being checked (a loaded one always is) must not
    // start a read of memories too large to save.
    if (const auto refusal = DeviceRefusal(device))
        return CommandOutcome{*refusal, false, false, Outcome::FileMalformed};
    // A UPDI part's steps in one stay (commands/CommandStay.h).
    const CommandStay stay(host);
    // A wrong chip must not replace the images the user still has.
    if (host.Options().SigCheckOnRead) {
        if (const SignatureCheck signature = CheckSignatureAtStart(host, device.Signature); !signature)
            return SignatureFailure(host, signature.Read);
    }

    std::fill(session.CodeImage.begin(), session.CodeImage.end(), 0xFF);
    std::fill(session.DataImage.begin(), session.DataImage.end(), 0xFF);
    const int codeCount = ImageExtent(session.CodeImage, device.CodeMemory);
    // A code memory of no bytes gives no image of the chip: that read fails too.
    if (const Outcome read = ReadMemory(host, Memory::Code, session.CodeImage.data(), codeCount);
        read != Outcome::Done || codeCount == 0) {
        // The images are already cleared; redraw so the views do not show data that is gone.
        return Failure("Read Error", read != Outcome::Done ? read : Outcome::ReadFailed, true);
    }
    // A device without an EEPROM read instruction simply keeps an erased EEPROM image; an EEPROM
    // read that did not run to its end is a failed read like the code memory's, or the erased
    // bytes would pass for the chip's.
    if (host.Options().ReadVerifyEeprom) {
        const int dataCount = ImageExtent(session.DataImage, device.DataMemory);
        const Outcome read = ReadMemory(host, Memory::Data, session.DataImage.data(), dataCount);
        if (TransferFailed(read, dataCount) && session.Chip().Can().CanRead(Memory::Data))
            return Failure("Read Error", read, true);
    }
    if (std::vector<std::uint8_t>* row = host.UserRowImage()) {
        std::fill(row->begin(), row->end(), 0xFF);
        const int rowCount = static_cast<int>(row->size());
        const Outcome read = ReadMemory(host, Memory::UserRow, row->data(), rowCount);
        if (TransferFailed(read, rowCount))
            return Failure("Read Error", read, true);
    }
    return Success("", true);
}

CommandOutcome Verify(ProgrammerHost& host)
{
    ProgrammingSession& session = host.Session();
    const TDeviceParams& device = session.Device;
    host.SetModeLbl(host.Translate("Verify Device"));
    const CommandStay stay(host);
    if (host.Options().SigCheckOnVerify) {
        if (const SignatureCheck signature = CheckSignatureAtStart(host, device.Signature); !signature)
            return SignatureFailure(host, signature.Read);
    }

    // The EEPROM is read only when the code memory matched: one difference is enough to report.
    Outcome verified =
        CompareMemory(host, Memory::Code, session.CodeImage.data(), ImageExtent(session.CodeImage, device.CodeMemory));
    if (verified == Outcome::Done && host.Options().ReadVerifyEeprom)
        verified = CompareMemory(host, Memory::Data, session.DataImage.data(),
                                 ImageExtent(session.DataImage, device.DataMemory));
    if (const std::vector<std::uint8_t>* row = host.UserRowImage(); row && verified == Outcome::Done)
        verified = CompareMemory(host, Memory::UserRow, row->data(), static_cast<int>(row->size()));
    return verified == Outcome::Done ? Success("Verify OK") : Failure("Verify Error!", verified);
}

CommandOutcome BlankCheck(ProgrammerHost& host)
{
    host.SetModeLbl(host.Translate("Blank Check"));
    const Outcome checked = CheckMemoriesBlank(host);
    return checked == Outcome::Done ? Success("Blank check OK!") : Failure("Blank Check Error!", checked);
}

}  // namespace

CommandOutcome ReadCommand(ProgrammerHost& host)
{
    return Finished(host, Read(host));
}

CommandOutcome VerifyCommand(ProgrammerHost& host)
{
    return Finished(host, Verify(host));
}

CommandOutcome BlankCheckCommand(ProgrammerHost& host)
{
    return Finished(host, BlankCheck(host));
}

CommandOutcome DeviceEraseCommand(ProgrammerHost& host)
{
    // The images are left alone on purpose: they are the user's data, not a copy of the chip.
    const Outcome erased = host.Session().Chip().Erase(host);
    CommandOutcome outcome = erased == Outcome::Done ? Success("Device Erased") : Failure("ChipErase Error", erased);
    outcome.Chip.Erased = EraseReachedChip(erased);
    return Finished(host, outcome);
}
