#include "commands/ChipChangesText.h"

#include <cstdio>

#include "commands/CommandOutcome.h"
#include "commands/FuseText.h"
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
    return WithPlaceholder(host.Translate(FusesWrittenMessage), FusesSentText(fuses));
}

}  // namespace

std::string FusesSentText(const std::vector<FuseSent>& fuses)
{
    std::string text;
    for (const FuseSent& fuse : fuses) {
        char pair[16];
        std::snprintf(pair, sizeof pair, "%s=%02X", FuseKeys[fuse.Fuse], static_cast<unsigned>(fuse.Value));
        text += (text.empty() ? "" : " ") + std::string(pair);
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
