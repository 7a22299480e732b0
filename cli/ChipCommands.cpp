#include "cli/ChipCommands.h"

#include <array>
#include <cstdio>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/ImageFiles.h"
#include "commands/Commands.h"
#include "commands/FuseText.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "link/IspInstructions.h"
#include "link/SerialLine.h"

namespace {

constexpr int FuseCount = 3;
const char* const FuseNames[FuseCount] = {"low", "high", "ext"};

int Report(const CommandOutcome& outcome, CliHost& host, const CliOutput& output) {
    host.FinishProgress();
    // A stopped command did not do all it says: steps after the stop were refused.
    if (host.StopRequested())
        return output.Fail(ExitOperationFailed, host.Translate("Stopped"));
    const std::string text = host.Translate(outcome.Message);
    return outcome.Succeeded ? output.Succeed(text) : output.Fail(ExitOperationFailed, text);
}

// The checks a chip must pass before something is written that is not memory: the wrong chip's
// fuses or lock bits could mean something else entirely.
bool SignatureAccepted(const CliArguments& args, CliHost& host, const CliOutput& output) {
    if (args.NoSignature || CheckSignature(host, DeviceParams.Signature))
        return true;
    output.Fail(ExitOperationFailed, host.Translate("Signature Error"));
    return false;
}

// All three fuses in one stay in programming mode, so that a dead link shows as a failure
// rather than as the value 0xFF, which a fuse can also hold.
std::optional<std::array<std::uint8_t, FuseCount>> ReadAllFuses(CliHost& host) {
    if (!EnterProgramming(host))
        return std::nullopt;
    std::array<std::uint8_t, FuseCount> values{};
    for (int fuse = 0; fuse < FuseCount; ++fuse)
        values[fuse] = ReadFuse(host, fuse);
    const bool failed = SerialLine.Failed();
    LeaveProgramming(host);
    if (failed)
        return std::nullopt;
    return values;
}

std::string FuseLine(const std::array<std::uint8_t, FuseCount>& values) {
    char text[40];
    std::snprintf(text, sizeof text, "low=%02X high=%02X ext=%02X", values[0], values[1], values[2]);
    return text;
}

int RunFuseRead(CliHost& host, const CliOutput& output) {
    const auto values = ReadAllFuses(host);
    if (!values)
        return output.Fail(ExitOperationFailed, host.Translate("The fuses could not be read"));
    return output.Succeed(FuseLine(*values));
}

int RunFuseWrite(const CliArguments& args, CliHost& host, const CliOutput& output) {
    if (!SignatureAccepted(args, host, output))
        return ExitOperationFailed;
    // Each write enters and leaves programming mode, as the fuse panel's buttons do; leaving
    // gives the chip the time it needs to program the fuse before the next instruction.
    for (int fuse = 0; fuse < FuseCount; ++fuse) {
        const std::optional<std::uint8_t> value = ParseFuseText(host.FuseText(fuse));
        if (!value)
            continue;  // not given; texts that hold no number were refused before
        if (!WriteFuse(host, *value, fuse)) {
            return output.Fail(ExitOperationFailed,
                               host.Translate("The fuse could not be written") + ": " + FuseNames[fuse]);
        }
    }
    // What the chip holds now, as "fuse read" prints it: the high fuse's written byte can differ
    // from the one given, since the link keeps the serial programming interface enabled.
    const auto values = ReadAllFuses(host);
    if (!values)
        return output.Fail(ExitOperationFailed, host.Translate("The fuses could not be read"));
    return output.Succeed(FuseLine(*values));
}

int RunLock(const CliArguments& args, CliHost& host, const CliOutput& output) {
    if (!SignatureAccepted(args, host, output))
        return ExitOperationFailed;
    const int level = args.ProtectLevel.value_or(0);
    if (!WriteLockBits(host, level))
        return output.Fail(ExitOperationFailed, host.Translate("The lock bits could not be written"));
    return output.Succeed(host.Translate("Lock bits written") + ": " + std::to_string(level));
}

int RunRead(const CliArguments& args, CliHost& host, const CliOutput& output) {
    const CommandOutcome outcome = ReadCommand(host);
    host.FinishProgress();
    // A stopped read writes no file: half a chip must not look like a whole one.
    if (!outcome.Succeeded || host.StopRequested())
        return Report(outcome, host, output);
    const CliTranslator translate = [&host](const std::string& english) { return host.Translate(english); };
    if (const int status = SaveImageFile(args.CodeFile, CodeBuffer, output, translate))
        return status;
    if (args.DataFile) {
        if (const int status = SaveImageFile(*args.DataFile, DataBuffer, output, translate))
            return status;
    }
    return ExitSuccess;
}

}  // namespace

int RunChipCommand(const CliArguments& args, CliHost& host, const CliOutput& output) {
    switch (args.Command) {
    case CliCommand::Signature:
        if (!CheckSignature(host, DeviceParams.Signature))
            return output.Fail(ExitOperationFailed, host.Translate("Signature Error"));
        return output.Succeed(host.Translate("Signature OK"));
    case CliCommand::Read:
        return RunRead(args, host, output);
    case CliCommand::Program:
        return Report(ProgramCommand(host), host, output);
    case CliCommand::Verify:
        return Report(VerifyCommand(host), host, output);
    case CliCommand::BlankCheck:
        return Report(BlankCheckCommand(host), host, output);
    case CliCommand::Erase:
        return Report(DeviceEraseCommand(host), host, output);
    case CliCommand::FuseRead:
        return RunFuseRead(host, output);
    case CliCommand::FuseWrite:
        return RunFuseWrite(args, host, output);
    case CliCommand::Lock:
        return RunLock(args, host, output);
    default:
        return output.Fail(ExitUsageError, "this command does not talk to the chip");
    }
}
