#pragma once
// What a command came to, for every front end: the one message to show, and its code in the
// outcome vocabulary (chip/Outcome.h), from which pelorix-cli chooses its exit status. Here too
// is the rule that a stop wins: the window, pelorix-cli and the production workers all take it
// from here.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "chip/Outcome.h"
#include "commands/ChipChanges.h"
#include "commands/ProgrammerHost.h"

struct CommandOutcome {
    CommandOutcome() = default;
    CommandOutcome(std::string message, bool succeeded, bool imagesChanged, Outcome code)
        : Message(std::move(message)), Succeeded(succeeded), ImagesChanged(imagesChanged), Code(code) {}

    // English text of the message to show (to be translated, section "Default"); empty for none.
    std::string Message;
    bool Succeeded = false;  // Code == Outcome::Done
    // True when the images were changed and the views should be redrawn.
    bool ImagesChanged = false;
    // What happened: a failed step's own code, or the link's when the link was the cause.
    Outcome Code = Outcome::Done;
    // What reached the chip, told after a stop and at "Program End" (ChipChangesText).
    ChipChanges Chip;
    // The signature read at the start of a command that ended in "Signature Error"; nothing when
    // none could be read.
    std::optional<std::uint32_t> SignatureRead;
};

// The message of a command that the user stopped; the words tell what reached the chip
// (ChipChangesText), and begin with it.
inline constexpr const char* StoppedMessage = "Stopped";
inline constexpr const char* ProgramEndMessage = "Program End";
inline constexpr const char* SignatureErrorMessage = "Signature Error";

// A step's outcome as it is told: a step that did not succeed after the user asked for a stop
// is Stopped (a step cut short, or refused after the stop, would otherwise be blamed on the
// chip); any other outcome as it is.
Outcome StoppedWins(const ProgrammerHost& host, Outcome code);

// What a step that did not succeed comes to, when all it told was that: StoppedWins of the
// link's reason when programming mode could not be entered or the line failed (LinkFailure),
// else of own, the step's own reason.
Outcome FailedStep(const ProgrammerHost& host, Outcome own);

// "Signature Error" with the signature that was read, if any, and the code of FailedStep: the
// link's reason where the link failed, else SignatureMismatch.
CommandOutcome SignatureFailure(const ProgrammerHost& host, std::optional<std::uint32_t> read);

// Whether a chip erase whose step came to erased was sent to the chip: a stop or a link that did
// not come up refuse it before it goes out; a chip that stays busy has taken it.
bool EraseReachedChip(Outcome erased);

// A command's outcome as it is told: a command the user stopped ends in "Stopped" whatever its
// steps reported, since the steps after the stop did not happen (the images it changed are
// still redrawn, and what reached the chip is kept for the words); any other outcome as it is.
CommandOutcome Finished(const ProgrammerHost& host, CommandOutcome outcome);
