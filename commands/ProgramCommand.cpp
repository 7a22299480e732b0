// The Program command: signature check, chip erase, blank check, code write, EEPROM write,
// verify, fuse write and lock bits, each switched by an option of the configuration dialog and
// each read when its step is reached. The command stops at the first failed check, and at a
// write or lock step that did not happen: a run that ends in "Program End" did everything asked.
// Whether the bytes arrived is the verify step's to tell, which is what the user asked for with
// chVerify.
#include "commands/Commands.h"

#include "commands/FuseCommands.h"
#include "commands/FuseText.h"
#include "commands/ImageExtent.h"
#include "commands/SignatureAtStart.h"
#include "commands/ProgramFuseStep.h"
#include "device/DeviceParams.h"
#include "link/DeviceInstructions.h"
#include "link/IspInstructions.h"
#include "link/MemoryTransfer.h"

namespace {

CommandOutcome Stop(const char* message)
{
    return CommandOutcome{message, false, false};
}

}  // namespace

CommandOutcome ProgramCommand(ProgrammerHost& host)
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
        return Stop(FuseBoxRefusal(fuses.RefusedFuse));
    if (fuses.NotWritable)
        return Stop(FusesNotWritableMessage);

    if (host.Options().Signature && !CheckSignatureAtStart(host, device.Signature))
        return Stop("Signature Error");

    if (host.Options().ChipErase && !EraseChip(host))
        return Stop("ChipErase Error");

    if (host.Options().BankCheck) {
        host.SetModeLbl(host.Translate("Blank Check"));
        if (!VerifyCodeMemory(host, nullptr, device.CodeMemory) ||
            !VerifyDataMemory(host, nullptr, device.DataMemory))
            return Stop("Blank Check Error!");
    }

    if (host.Options().WriteProg) {
        host.SetModeLbl(host.Translate("Program Device"));
        // A memory the device cannot write is left out; a write that did not run to its end
        // (no programming mode, a failed line) is a failure whether or not a verify follows.
        if (WriteCodeMemory(host, code.data(), codeCount) != codeCount && DeviceCanWriteCode(device))
            return Stop("Write Error!");
    }
    if (host.Options().WriteData) {
        host.SetModeLbl(host.Translate("Program Device"));
        if (WriteDataMemory(host, data.data(), dataCount) != dataCount && DeviceCanWriteEeprom(device))
            return Stop("Write Error!");
    }

    if (host.Options().Verify) {
        host.SetModeLbl(host.Translate("Verify Device"));
        // A memory that was not written in this run is not compared with the image.
        if (host.Options().WriteProg && !VerifyCodeMemory(host, code.data(), codeCount))
            return Stop("Verify Error!");
        if (host.Options().WriteData && !VerifyDataMemory(host, data.data(), dataCount))
            return Stop("Verify Error!");
    }

    // Fuses go after the verify, so a chip whose memories failed keeps its clock and reset
    // settings, and before the lock bits, which may forbid further writes.
    if (!WriteConfirmedFuses(host, fuses.Fuses))
        return Stop(FuseWriteErrorMessage);

    // The user asked for a protected chip: a lock step that did not happen (no lock instruction,
    // no programming mode, no level selected, which WriteLockBits refuses without sending
    // anything) or that the chip did not take (a lower level on a locked chip that was not
    // erased) must not end in "Program End".
    if (host.Options().Protect) {
        if (!WriteLockLevel(host, host.Options().ProtectLevel).Taken)
            return Stop("Lock Bits Error");
    }

    return CommandOutcome{"Program End", true, false};
}
