#include "commands/CommandOutcome.h"

#include "chip/ChipFailure.h"

Outcome StoppedWins(const ProgrammerHost& host, Outcome code)
{
    return code != Outcome::Done && host.StopRequested() ? Outcome::Stopped : code;
}

Outcome FailedStep(const ProgrammerHost& host, Outcome own)
{
    return StoppedWins(host, LinkFailure(host, own));
}

CommandOutcome SignatureFailure(const ProgrammerHost& host, std::optional<std::uint32_t> read)
{
    CommandOutcome outcome{SignatureErrorMessage, false, false, FailedStep(host, Outcome::SignatureMismatch)};
    outcome.SignatureRead = read;
    return outcome;
}

bool EraseReachedChip(Outcome erased)
{
    return erased == Outcome::Done || erased == Outcome::ChipBusyTooLong;
}

CommandOutcome Finished(const ProgrammerHost& host, CommandOutcome outcome)
{
    if (!host.StopRequested())
        return outcome;
    outcome.Message = StoppedMessage;
    outcome.Succeeded = false;
    outcome.Code = Outcome::Stopped;
    outcome.SignatureRead.reset();
    return outcome;
}
