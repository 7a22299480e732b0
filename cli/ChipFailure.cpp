/*
 * Asks StoppedWins once and lets that one answer choose both the outcome and the words, so the two
 * agree.
 */
#include "cli/ChipFailure.h"

#include "commands/ChipChangesText.h"
#include "commands/CommandOutcome.h"

Outcome FailChipCommand(CliHost& host, const CliOutput& output, const std::string& text, Outcome code,
                        const ChipChanges& chip) {
    const Outcome told = StoppedWins(host, code);
    return output.Fail(told, told == Outcome::Stopped ? StoppedText(host, chip) : text);
}
