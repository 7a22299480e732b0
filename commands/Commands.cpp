// Read, Verify, Blank check and Device erase. Each routine below enters and leaves programming
// mode by itself, so a command never leaves the target in reset whatever step it stops at.
#include "commands/Commands.h"

#include <algorithm>

#include "commands/ImageExtent.h"
#include "commands/SignatureAtStart.h"
#include "device/DeviceParams.h"
#include "link/DeviceInstructions.h"
#include "link/IspInstructions.h"
#include "link/MemoryTransfer.h"

namespace {

CommandOutcome Failure(const char* message, bool imagesChanged = false)
{
    return CommandOutcome{message, false, imagesChanged};
}

CommandOutcome Success(const char* message, bool imagesChanged = false)
{
    return CommandOutcome{message, true, imagesChanged};
}

}  // namespace

CommandOutcome ReadCommand(ProgrammerHost& host)
{
    ProgrammingSession& session = host.Session();
    const TDeviceParams& device = session.Device;
    host.SetModeLbl(host.Translate("Read Device"));
    // A record that reached the images without being checked (a loaded one always is) must not
    // start a read of memories too large to save.
    if (const auto refusal = DeviceRefusal(device))
        return CommandOutcome{*refusal, false, false};
    // A wrong chip must not replace the images the user still has.
    if (host.Options().SigCheckOnRead && !CheckSignatureAtStart(host, device.Signature))
        return Failure("Signature Error");

    std::fill(session.CodeImage.begin(), session.CodeImage.end(), 0xFF);
    std::fill(session.DataImage.begin(), session.DataImage.end(), 0xFF);
    if (ReadCodeMemory(host, session.CodeImage.data(), ImageExtent(session.CodeImage, device.CodeMemory)) == 0) {
        // The images are already cleared; redraw so the views do not show data that is gone.
        return Failure("Read Error", true);
    }
    // A device without an EEPROM read instruction simply keeps an erased EEPROM image; an EEPROM
    // read that did not run to its end is a failed read like the code memory's, or the erased
    // bytes would pass for the chip's.
    if (host.Options().ReadVerifyEeprom) {
        const int dataCount = ImageExtent(session.DataImage, device.DataMemory);
        if (ReadDataMemory(host, session.DataImage.data(), dataCount) != dataCount && DeviceCanReadEeprom(device))
            return Failure("Read Error", true);
    }
    return Success("", true);
}

CommandOutcome VerifyCommand(ProgrammerHost& host)
{
    ProgrammingSession& session = host.Session();
    const TDeviceParams& device = session.Device;
    host.SetModeLbl(host.Translate("Verify Device"));
    if (host.Options().SigCheckOnVerify && !CheckSignatureAtStart(host, device.Signature))
        return Failure("Signature Error");

    // The EEPROM is read only when the code memory matched: one difference is enough to report.
    const bool same =
        VerifyCodeMemory(host, session.CodeImage.data(), ImageExtent(session.CodeImage, device.CodeMemory)) &&
        (!host.Options().ReadVerifyEeprom ||
         VerifyDataMemory(host, session.DataImage.data(), ImageExtent(session.DataImage, device.DataMemory)));
    return same ? Success("Verify OK") : Failure("Verify Error!");
}

CommandOutcome BlankCheckCommand(ProgrammerHost& host)
{
    const TDeviceParams& device = host.Session().Device;
    host.SetModeLbl(host.Translate("Blank Check"));
    // Without an image the verify routines compare every byte with the erased value 0xFF.
    if (!VerifyCodeMemory(host, nullptr, device.CodeMemory))
        return Failure("Blank Check Error!");
    if (!VerifyDataMemory(host, nullptr, device.DataMemory))
        return Failure("Blank Check Error!");
    return Success("Blank check OK!");
}

CommandOutcome DeviceEraseCommand(ProgrammerHost& host)
{
    // The images are left alone on purpose: they are the user's data, not a copy of the chip.
    return EraseChip(host) ? Success("Device Erased") : Failure("ChipErase Error");
}
