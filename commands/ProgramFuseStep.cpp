#include "commands/ProgramFuseStep.h"

#include <cstdio>
#include <string>

#include "chip/SessionFuses.h"
#include "commands/FuseCommands.h"
#include "commands/FuseGuardText.h"
#include "commands/FuseText.h"
#include "platform/TextPlaceholder.h"

namespace {

std::string HexByte(std::uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

// One line per fuse with the byte that goes to the chip. Where the guard changes the typed
// byte, the typed one follows, and under it the bits kept and why.
std::string FuseWriteQuestion(ProgrammerHost& host, const std::vector<FuseWriteRequest>& fuses)
{
    std::string question = host.Translate("Write these fuse values to the chip?");
    for (const FuseWriteRequest& request : fuses) {
        const std::uint8_t sent = FuseValueWritten(host.Session(), request.Value, request.Fuse);
        question += "\n" + FuseDisplayName(host, request.Fuse) + ": " + HexByte(sent);
        if (sent == request.Value)
            continue;
        // Where the value came from: the user's typing, or the program file that gave it.
        const std::string source = host.FuseSource(request.Fuse);
        question += " " + (source.empty() ? WithPlaceholder(host.Translate("(typed %1)"), HexByte(request.Value))
                                          : "(" + WithPlaceholder(host.Translate("from %1"), source) + ": " +
                                                HexByte(request.Value) + ")");
        for (const std::string& note : SelectedFuseGuardNotes(host, request.Value, request.Fuse))
            question += "\n  " + note;
    }
    return question;
}

}  // namespace

FuseStepPlan ConfirmedFuseWrites(ProgrammerHost& host)
{
    FuseStepPlan plan;
    for (int fuse = 0; fuse < FusePlaces(host.Session()); ++fuse) {
        if (!host.FuseTyped(fuse) || host.FuseText(fuse).empty())
            continue;
        const auto value = ParseFuseText(host.FuseText(fuse));
        if (!value)
            return {{}, true, false, fuse};
        if (!FuseCanBeWritten(host.Session(), fuse))
            return {{}, false, true};
        plan.Fuses.push_back({fuse, *value});
    }
    if (!plan.Fuses.empty() && !host.AskYesNo(FuseWriteQuestion(host, plan.Fuses)))
        plan.Fuses.clear();
    return plan;
}

Outcome WriteConfirmedFuses(ProgrammerHost& host, const std::vector<FuseWriteRequest>& fuses,
                            std::vector<FuseSent>& written)
{
    for (const FuseWriteRequest& request : fuses) {
        const FuseWriteResult result = WriteOneFuse(host, request.Value, request.Fuse);
        if (result.Outcome != FuseWriteOutcome::Written)
            return result.Code;
        written.push_back({request.Fuse, result.Sent});
    }
    return Outcome::Done;
}
