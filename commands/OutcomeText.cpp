#include "commands/OutcomeText.h"

#include "commands/PortOpenFailureText.h"

namespace {

constexpr const char* MisoAlwaysHighMessage =
    "Every bit read from the chip was 1: nothing drives MISO (no power on the target, the cable "
    "not on the chip, or a wrong pin).";
constexpr const char* MisoAlwaysLowMessage = "Every bit read from the chip was 0: MISO is held low.";
constexpr const char* NoEchoMessage =
    "The chip answered but never echoed the programming enable instruction: it is held in reset by "
    "something else, or SCK is too fast for its clock, or it is not an AVR in serial programming "
    "mode.";
constexpr const char* LineFailedMessage = "The line itself failed: the adapter was unplugged.";

}  // namespace

std::string DiagnosisMessage(const LinkDiagnosis& diagnosis)
{
    switch (diagnosis.Trouble) {
    case LinkTrouble::None:
        return {};
    case LinkTrouble::PortNotOpened:
        return PortOpenFailureMessage(diagnosis.OpenFailure, diagnosis.AdapterFailure);
    case LinkTrouble::MisoAlwaysHigh:
        return MisoAlwaysHighMessage;
    case LinkTrouble::MisoAlwaysLow:
        return MisoAlwaysLowMessage;
    case LinkTrouble::NoEcho:
        return NoEchoMessage;
    case LinkTrouble::LineFailed:
        return LineFailedMessage;
    }
    return {};
}

std::string WithDiagnosis(ProgrammerHost& host, const std::string& text)
{
    const std::string diagnosis = DiagnosisMessage(host.LastLinkDiagnosis);
    return diagnosis.empty() ? text : text + "\n" + host.Translate(diagnosis);
}

std::string OutcomeText(ProgrammerHost& host, const std::string& english, bool failed)
{
    const std::string text = host.Translate(english);
    return failed ? WithDiagnosis(host, text) : text;
}
