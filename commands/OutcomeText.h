#pragma once
// The words of an outcome: the command's own message first, translated, then, when the operation
// failed because the link could not be brought up, what the line showed, in plain words and
// translated too. The window's message boxes show OutcomeText; pelorix-cli writes the same
// DiagnosisMessage on a line of its own after its failure message.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chip/LinkDiagnosis.h"
#include "commands/Commands.h"
#include "commands/ProgrammerHost.h"

// The English text (section "Default") that explains a diagnosis; empty for LinkTrouble::None.
std::string DiagnosisMessage(const LinkDiagnosis& diagnosis);
// DiagnosisMessage translated, with the ports to choose from after it (the USBasps a port name
// could mean), one a line; empty for LinkTrouble::None.
std::string DiagnosisText(ProgrammerHost& host, const LinkDiagnosis& diagnosis);

// The note for a chip that a USBasp reached only at its slowest SCK (ChipHost's
// AtSlowestProgrammerClock), told with the outcome whatever it is, among LinkNoteMessages.
inline constexpr const char* SlowestProgrammerClockMessage =
    "The chip did not answer at the SCK its chip clock setting allows, so the USBasp ran at its "
    "slowest clock (500 Hz). Set the chip clock setting to the clock the chip runs on.";

// What the link did beyond the command, to be told whatever its outcome: the chip was read at
// the factory clock's rate, or reached only at the programmer's slowest clock, or may still be
// held in reset. The English texts (section "Default"), in that order; none when there is
// nothing to tell.
std::vector<std::string> LinkNoteMessages(const ProgrammerHost& host);
// True when closing the line during the command could not make sure the chip left reset.
bool ChipMayBeHeldInReset(const ProgrammerHost& host);
// text (already translated) with each of the link's notes after it, translated, on a line of
// its own; text alone when there are none.
std::string WithLinkNotes(ProgrammerHost& host, const std::string& text);

// text (already translated) with the explanation of host.LastLinkDiagnosis after it, on a line
// of its own, then the link's notes; text alone when the diagnosis names no trouble and there
// are no notes.
std::string WithDiagnosis(ProgrammerHost& host, const std::string& text);

// Whether what the line showed is told after an outcome: after a failure, which the line may
// explain; not after a stop, which the user asked for.
bool ToldWithDiagnosis(Outcome code);

// english translated; when failed, WithDiagnosis, else WithLinkNotes.
std::string OutcomeText(ProgrammerHost& host, const std::string& english, bool failed);

// What a front end knows that the commands do not, for the words of a "Signature Error".
struct SignatureWording {
    // The devices of Device.ini (their sections) that have a signature, in file order; none
    // where the front end has no Device.ini to ask.
    std::function<std::vector<std::string>(std::uint32_t)> DevicesWith;
    // English text (section "Default") that tells how to find the chip's device: the window's
    // menu item or pelorix-cli's command; empty for none.
    std::string DetectPointer;
};

// Whether an outcome's words begin with the port's cause (DiagnosisMessage) in place of its
// message: a signature check whose port did not open never asked the chip.
bool StartsWithPortCause(const ProgrammerHost& host, const CommandOutcome& outcome);

// The outcome's message, translated: after a stop, what reached the chip (StoppedText); after a
// Program, whether the fuses were written (ProgramEndText); after a signature that is not the
// device's, the bytes read, the devices that have them, and on a line of its own the
// DetectPointer; where StartsWithPortCause, the port's cause. Without the link's diagnosis and
// notes, which OutcomeText adds.
std::string OutcomeMessage(ProgrammerHost& host, const CommandOutcome& outcome, const SignatureWording& wording = {});

// OutcomeMessage, then the diagnosis of a failure it may explain (not again after a port's
// cause) and the link's notes.
std::string OutcomeText(ProgrammerHost& host, const CommandOutcome& outcome, const SignatureWording& wording = {});
