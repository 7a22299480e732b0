#include "commands/SignatureAtStart.h"

#include "chip/ChipAccess.h"

namespace {

// Another try at a slower rate can only help when the line came up and the chip was asked, at a
// rate above the factory clock's: a port that did not open, a line that failed and a stop
// stay as they are.
bool SlowerRateMayHelp(ProgrammerHost& host) {
    const LinkTrouble trouble = host.LastLinkDiagnosis.Trouble;
    return host.ChipClockKHz() > FactoryChipClockKHz && !host.AtFactoryClockRate && !host.StopRequested() &&
           trouble != LinkTrouble::PortNotOpened && trouble != LinkTrouble::LineFailed;
}

std::optional<std::uint32_t> ReadSignatureOnce(ProgrammerHost& host) {
    return host.Session().Chip().ReadSignature(host).AsOptional();
}

}  // namespace

std::optional<std::uint32_t> ReadSignatureAtStart(ProgrammerHost& host) {
    if (const std::optional<std::uint32_t> signature = ReadSignatureOnce(host)) return signature;
    if (!SlowerRateMayHelp(host)) return std::nullopt;
    host.AtFactoryClockRate = true;
    return ReadSignatureOnce(host);
}

SignatureCheck CheckSignatureAtStart(ProgrammerHost& host, std::int32_t expected) {
    // A device without a read-signature instruction has nothing to check.
    if (!host.Session().Chip().Can().ReadSignature) return {true, std::nullopt};
    const auto read = [&] {
        const std::optional<std::uint32_t> signature = ReadSignatureOnce(host);
        return SignatureCheck{signature && *signature == static_cast<std::uint32_t>(expected), signature};
    };
    if (const SignatureCheck check = read(); check.Accepted || !SlowerRateMayHelp(host)) return check;
    // A signature read too fast comes back with bits lost, so a wrong one is tried again too.
    host.AtFactoryClockRate = true;
    return read();
}
