#include "commands/ChipChangesText.h"

#include <cstdio>

#include "commands/CommandOutcome.h"
#include "commands/FuseCommands.h"
#include "platform/TextPlaceholder.h"

namespace {

constexpr const char* FusesWrittenMessage = "fuses written: %1";
constexpr const char* FusesLeftMessage = "fuses left as they were";
constexpr const char* LockBitsWrittenMessage = "lock bits sent";

const char* StoppedMessageFor(const ChipChanges& changes)
{
    if (changes.MemoryCut)
        return changes.Erased ? StoppedErasedPartlyMessage : StoppedPartlyMessage;
    if (changes.MemoryWritten)
        return changes.Verified ? StoppedVerifiedMessage : StoppedNotVerifiedMessage;
    if (changes.Erased)
        return StoppedErasedMessage;
    return changes.NothingWritten() ? StoppedNothingWrittenMessage : StoppedMemoriesUntouchedMessage;
}

std::string FusesWritten(ProgrammerHost& host, const std::vector<FuseSent>& fuses)
{
    return WithPlaceholder(host.Translate(FusesWrittenMessage), FusesSentText(host.Session(), fuses));
}

}  // namespace

std::string FusesSentText(const ProgrammingSession& session, const std::vector<FuseSent>& fuses)
{
    std::string text;
    for (const FuseSent& fuse : fuses) {
        char value[4];
        std::snprintf(value, sizeof value, "%02X", static_cast<unsigned>(fuse.Value));
        text += (text.empty() ? "" : " ") + FuseKey(session, fuse.Fuse) + "=" + value;
    }
    return text;
}

std::string StoppedText(ProgrammerHost& host, const ChipChanges& changes)
{
    std::string text = host.Translate(StoppedMessageFor(changes));
    if (!changes.Fuses.empty())
        text += " (" + FusesWritten(host, changes.Fuses) + ")";
    if (changes.LockBitsWritten)
        text += " (" + host.Translate(LockBitsWrittenMessage) + ")";
    return text;
}

std::string ProgramEndText(ProgrammerHost& host, const ChipChanges& changes)
{
    return host.Translate(ProgramEndMessage) + " (" +
           (changes.Fuses.empty() ? host.Translate(FusesLeftMessage) : FusesWritten(host, changes.Fuses)) + ")";
}
