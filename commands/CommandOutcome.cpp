#include "commands/CommandOutcome.h"

#include "link/IspInstructions.h"

Outcome StoppedWins(const ProgrammerHost& host, Outcome code)
{
    return code != Outcome::Done && host.StopRequested() ? Outcome::Stopped : code;
}

Outcome FailedStep(const ProgrammerHost& host, Outcome own)
{
    return StoppedWins(host, LinkFailure(host, own));
}

CommandOutcome Finished(const ProgrammerHost& host, CommandOutcome outcome)
{
    if (!host.StopRequested())
        return outcome;
    return CommandOutcome{StoppedMessage, false, outcome.ImagesChanged, Outcome::Stopped};
}
