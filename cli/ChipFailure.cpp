#include "cli/ChipFailure.h"

#include "commands/CommandOutcome.h"

Outcome FailChipCommand(CliHost& host, const CliOutput& output, const std::string& text, Outcome code) {
    const Outcome told = StoppedWins(host, code);
    return output.Fail(told, told == Outcome::Stopped ? host.Translate(StoppedMessage) : text);
}
