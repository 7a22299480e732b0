#include "commands/OutcomeText.h"

#include "commands/ChipChangesText.h"
#include "commands/DeviceDetection.h"
#include "commands/PortOpenFailureText.h"
#include "platform/TextCodecs.h"
#include "platform/TextPlaceholder.h"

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
constexpr const char* UpdiNoEchoMessage =
    "Nothing came back from the serial adapter, not even the echo of what was sent: its TX and RX "
    "are not joined (through the resistor to the UPDI pin), or this is the wrong port.";
constexpr const char* UpdiWrongEchoMessage =
    "The serial adapter's echo differed from what was sent: a wiring fault (TX and RX not joined "
    "as they should be, or something else drives the UPDI line).";
constexpr const char* UpdiNoAnswerMessage =
    "The adapter echoed what was sent, but the chip never answered: the UPDI pin is not reached, "
    "the target has no power, or the chip cannot take this baud rate.";
constexpr const char* UpdiFastBaudNotTakenMessage =
    "The chip answered at the starting baud rate but not at the one chosen, after its UPDI clock "
    "was raised: choose a lower baud rate.";
constexpr const char* UpdiOtherChipMessage =
    "The chip's System Information Block names another family or NVM controller than the "
    "selected device's: it is not the chip selected.";
constexpr const char* UpdiLockedMessage =
    "the chip is locked: only a chip erase reaches it, and that erases flash and EEPROM (the user "
    "row too unless EESAVE)";
constexpr const char* UpdiNvmNotSupportedMessage =
    "This program does not yet program this part's NVM controller (version 3, the AVR EA): nothing "
    "was sent to the chip.";
constexpr const char* UpdiNvmBusyMessage =
    "The chip's NVM controller was still busy at the end of its longest wait: the operation did "
    "not finish.";
constexpr const char* UpdiNvmErrorMessage =
    "The chip's NVM controller reported an error for the operation: it was not done.";
constexpr const char* ChipDoesNotAnswerMessage =
    "The USBasp answers but the chip does not: check the cable and the chip's power.";
constexpr const char* ClockNotSettableMessage =
    "The USBasp answers but the chip does not, and this USBasp cannot set its clock; set its "
    "slow-clock jumper for chips below 1.5 MHz. Check the cable and the chip's power too.";
constexpr const char* ProgrammerUnpluggedMessage =
    "The USBasp was unplugged or stopped answering during the command: the chip may be partly written.";
constexpr const char* ArduinoNoAnswerMessage =
    "The Arduino did not answer: there is no ArduinoISP sketch on it, or the sketch was built for "
    "another baud rate, or the board was still starting after its reset.";
constexpr const char* ArduinoStoppedAnsweringMessage =
    "The Arduino stopped answering during the command: it was reset, or lost its power.";
constexpr const char* ArduinoChipNoAnswerMessage =
    "The Arduino answers, but the chip does not: check the wires from the Arduino's pins 10 (RESET), "
    "11 (MOSI), 12 (MISO) and 13 (SCK), or its ICSP header, to the chip, and the chip's power.";
constexpr const char* FactoryClockRateMessage =
    "The chip could not be read at the rate its chip clock setting allows, so the command ran at "
    "the rate of a 1 MHz clock.";
constexpr const char* ResetMayBeHeldMessage =
    "The FTDI adapter did not take the release of reset: it may still hold the chip in reset. "
    "Unplug the adapter to release the chip.";
constexpr const char* UsbAspResetMayBeHeldMessage =
    "The USBasp did not take the release of reset: it may still hold the chip in reset. Unplug the "
    "USBasp to release the chip.";
constexpr const char* ArduinoResetMayBeHeldMessage =
    "The Arduino did not take the release of reset: if it still has power, it may hold the chip in "
    "reset. Press the Arduino's reset button, or unplug it, to release the chip.";

// The programmer's own words for a chip it may still hold in reset.
const char* ResetMayBeHeldMessageOf(ProgrammerKind kind)
{
    switch (kind) {
    case ProgrammerKind::UsbAsp:
        return UsbAspResetMayBeHeldMessage;
    case ProgrammerKind::ArduinoIsp:
        return ArduinoResetMayBeHeldMessage;
    case ProgrammerKind::SerialCable:
    case ProgrammerKind::FtdiBitBang:
    case ProgrammerKind::SerialUpdi:
        break;
    }
    return ResetMayBeHeldMessage;
}

constexpr const char* SignatureReadMessage = "the chip's signature is %1";
constexpr const char* NoDeviceHasItMessage = "no device of Device.ini has it";

std::string SignatureErrorText(ProgrammerHost& host, std::uint32_t read, const SignatureWording& wording)
{
    std::string text = host.Translate(SignatureErrorMessage) + ": " +
                       WithPlaceholder(host.Translate(SignatureReadMessage), SignatureBytesText(read));
    if (wording.DevicesWith) {
        std::string devices;
        for (const std::string& section : wording.DevicesWith(read))
            devices += (devices.empty() ? "" : ", ") + DisplayText(section);
        text += " (" + (devices.empty() ? host.Translate(NoDeviceHasItMessage) : devices) + ")";
    }
    if (!wording.DetectPointer.empty())
        text += "\n" + host.Translate(wording.DetectPointer);
    return text;
}

}  // namespace

std::string DiagnosisMessage(const LinkDiagnosis& diagnosis)
{
    switch (diagnosis.Trouble) {
    case LinkTrouble::None:
        return {};
    case LinkTrouble::PortNotOpened:
        return PortOpenFailureMessage(diagnosis.OpenFailure, diagnosis.AdapterFailure, diagnosis.UsbAspFailure);
    case LinkTrouble::MisoAlwaysHigh:
        return MisoAlwaysHighMessage;
    case LinkTrouble::MisoAlwaysLow:
        return MisoAlwaysLowMessage;
    case LinkTrouble::NoEcho:
        return NoEchoMessage;
    case LinkTrouble::LineFailed:
        return LineFailedMessage;
    case LinkTrouble::UpdiNoEcho:
        return UpdiNoEchoMessage;
    case LinkTrouble::UpdiWrongEcho:
        return UpdiWrongEchoMessage;
    case LinkTrouble::UpdiNoAnswer:
        return UpdiNoAnswerMessage;
    case LinkTrouble::UpdiFastBaudNotTaken:
        return UpdiFastBaudNotTakenMessage;
    case LinkTrouble::UpdiOtherChip:
        return UpdiOtherChipMessage;
    case LinkTrouble::UpdiLocked:
        return UpdiLockedMessage;
    case LinkTrouble::UpdiNvmNotSupported:
        return UpdiNvmNotSupportedMessage;
    case LinkTrouble::UpdiNvmBusy:
        return UpdiNvmBusyMessage;
    case LinkTrouble::UpdiNvmError:
        return UpdiNvmErrorMessage;
    case LinkTrouble::ChipDoesNotAnswer:
        return ChipDoesNotAnswerMessage;
    case LinkTrouble::ClockNotSettable:
        return ClockNotSettableMessage;
    case LinkTrouble::ProgrammerUnplugged:
        return ProgrammerUnpluggedMessage;
    case LinkTrouble::ArduinoNoAnswer:
        return ArduinoNoAnswerMessage;
    case LinkTrouble::ArduinoStoppedAnswering:
        return ArduinoStoppedAnsweringMessage;
    case LinkTrouble::ArduinoChipNoAnswer:
        return ArduinoChipNoAnswerMessage;
    }
    return {};
}

std::string DiagnosisText(ProgrammerHost& host, const LinkDiagnosis& diagnosis)
{
    const std::string message = DiagnosisMessage(diagnosis);
    if (message.empty()) return {};
    return SeveralUsbAspsText(host.Translate(message), diagnosis.PortChoices);
}

bool ChipMayBeHeldInReset(const ProgrammerHost& host)
{
    return host.ResetMayBeHeld || host.LastLinkDiagnosis.ResetMayBeHeld;
}

std::vector<std::string> LinkNoteMessages(const ProgrammerHost& host)
{
    std::vector<std::string> notes;
    if (host.AtFactoryClockRate)
        notes.push_back(FactoryClockRateMessage);
    if (host.AtSlowestProgrammerClock)
        notes.push_back(SlowestProgrammerClockMessage);
    if (ChipMayBeHeldInReset(host))
        notes.push_back(ResetMayBeHeldMessageOf(host.Session().Kind));
    return notes;
}

std::string WithLinkNotes(ProgrammerHost& host, const std::string& text)
{
    std::string shown = text;
    for (const std::string& note : LinkNoteMessages(host))
        shown += (shown.empty() ? "" : "\n") + host.Translate(note);
    return shown;
}

std::string WithDiagnosis(ProgrammerHost& host, const std::string& text)
{
    const std::string diagnosis = DiagnosisText(host, host.LastLinkDiagnosis);
    return WithLinkNotes(host, diagnosis.empty() ? text : text + "\n" + diagnosis);
}

bool ToldWithDiagnosis(Outcome code)
{
    return code != Outcome::Done && code != Outcome::Stopped;
}

std::string OutcomeText(ProgrammerHost& host, const std::string& english, bool failed)
{
    const std::string text = english.empty() ? std::string() : host.Translate(english);
    return failed ? WithDiagnosis(host, text) : WithLinkNotes(host, text);
}

bool StartsWithPortCause(const ProgrammerHost& host, const CommandOutcome& outcome)
{
    return outcome.Message == SignatureErrorMessage && host.LastLinkDiagnosis.Trouble == LinkTrouble::PortNotOpened;
}

std::string OutcomeMessage(ProgrammerHost& host, const CommandOutcome& outcome, const SignatureWording& wording)
{
    if (outcome.Code == Outcome::Stopped)
        return StoppedText(host, outcome.Chip);
    if (StartsWithPortCause(host, outcome))
        return DiagnosisText(host, host.LastLinkDiagnosis);
    if (outcome.Succeeded && outcome.Message == ProgramEndMessage)
        return ProgramEndText(host, outcome.Chip);
    if (outcome.Message == SignatureErrorMessage && outcome.SignatureRead)
        return SignatureErrorText(host, *outcome.SignatureRead, wording);
    return outcome.Message.empty() ? std::string() : host.Translate(outcome.Message);
}

std::string OutcomeText(ProgrammerHost& host, const CommandOutcome& outcome, const SignatureWording& wording)
{
    const std::string message = OutcomeMessage(host, outcome, wording);
    return ToldWithDiagnosis(outcome.Code) && !StartsWithPortCause(host, outcome) ? WithDiagnosis(host, message)
                                                                                 : WithLinkNotes(host, message);
}
