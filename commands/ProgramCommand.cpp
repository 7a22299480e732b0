// The Program command: signature check, chip erase, blank check, code write, EEPROM write,
// verify, fuse write and lock bits, each switched by an option of the configuration dialog and
// each read when its step is reached. The command stops at the first failed check; writes are
// not checked here but by the verify step, which is what the user asked for with chVerify.
#include "commands/Commands.h"

#include "commands/FuseText.h"
#include "commands/ImageExtent.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "link/IspInstructions.h"
#include "link/MemoryTransfer.h"

namespace {

constexpr int FuseCount = 3;  // low, high, extended: the selectors of WriteFuse
constexpr int LockLevelCount = 3;

CommandOutcome Stop(const char* message)
{
    return CommandOutcome{message, false, false};
}

// Writes every fuse whose box in the fuse panel holds a hexadecimal value. An empty or
// unreadable box is left out: the fuse keeps what it has rather than a guessed value.
void WriteFusesFromPanel(ProgrammerHost& host)
{
    for (int fuse = 0; fuse < FuseCount; ++fuse) {
        if (const auto value = ParseFuseText(host.FuseText(fuse)))
            WriteFuse(host, *value, fuse);
    }
}

}  // namespace

CommandOutcome ProgramCommand(ProgrammerHost& host)
{
    const int codeCount = ImageExtent(CodeBuffer, DeviceParams.CodeMemory);
    const int dataCount = ImageExtent(DataBuffer, DeviceParams.DataMemory);

    if (host.Options().Signature && !CheckSignature(host, DeviceParams.Signature))
        return Stop("Signature Error");

    if (host.Options().ChipErase && !EraseChip(host))
        return Stop("ChipErase Error");

    if (host.Options().BankCheck) {
        host.SetModeLbl(host.Translate("Blank Check"));
        if (!VerifyCodeMemory(host, nullptr, DeviceParams.CodeMemory) ||
            !VerifyDataMemory(host, nullptr, DeviceParams.DataMemory))
            return Stop("Blank Check Error!");
    }

    if (host.Options().WriteProg) {
        host.SetModeLbl(host.Translate("Program Device"));
        WriteCodeMemory(host, CodeBuffer.data(), codeCount);
    }
    if (host.Options().WriteData) {
        host.SetModeLbl(host.Translate("Program Device"));
        WriteDataMemory(host, DataBuffer.data(), dataCount);
    }

    if (host.Options().Verify) {
        host.SetModeLbl(host.Translate("Verify Device"));
        // A memory that was not written in this run is not compared with the image.
        if (host.Options().WriteProg && !VerifyCodeMemory(host, CodeBuffer.data(), codeCount))
            return Stop("Verify Error!");
        if (host.Options().WriteData && !VerifyDataMemory(host, DataBuffer.data(), dataCount))
            return Stop("Verify Error!");
    }

    // Fuses go after the verify, so a chip whose memories failed keeps its clock and reset
    // settings, and before the lock bits, which may forbid further writes.
    if (host.Options().WriteFuse)
        WriteFusesFromPanel(host);

    if (host.Options().Protect) {
        // No selection means no defined level: writing lock bits of a guessed level could make
        // the chip unreadable, so the step is left out.
        const int level = host.Options().ProtectLevel;
        if (level >= 0 && level < LockLevelCount)
            WriteLockBits(host, level);
    }

    return CommandOutcome{"Program End", true, false};
}
