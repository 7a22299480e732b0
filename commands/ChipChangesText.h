#pragma once
// The words of what a command left on the chip (ChipChanges), once for the window and
// pelorix-cli: after a stop, and after a Program that ended.
#include <string>
#include <vector>

#include "commands/ChipChanges.h"
#include "commands/ProgrammerHost.h"

// The English texts (section "Default") of a stop, by what the memories hold.
inline constexpr const char* StoppedNothingWrittenMessage = "Stopped: nothing was written";
inline constexpr const char* StoppedErasedMessage = "Stopped: the chip was erased";
inline constexpr const char* StoppedErasedPartlyMessage = "Stopped: the chip was erased and is only partly programmed";
inline constexpr const char* StoppedPartlyMessage = "Stopped: the chip is only partly programmed";
inline constexpr const char* StoppedNotVerifiedMessage = "Stopped: the chip is programmed but not verified";
inline constexpr const char* StoppedVerifiedMessage = "Stopped: the chip is programmed and verified";
inline constexpr const char* StoppedMemoriesUntouchedMessage = "Stopped: the memories were left as they were";

// "low=E2 high=D9", "osccfg=01": the fuses with the bytes sent, as pelorix-cli names them
// (FuseKey) for the session's device.
std::string FusesSentText(const ProgrammingSession& session, const std::vector<FuseSent>& fuses);

// "Stopped: ..." (translated) for what the chip holds after a stop, with the fuses and lock bits
// written before it, where there were any.
std::string StoppedText(ProgrammerHost& host, const ChipChanges& changes);

// "Program End (fuses written: high=DE)" or "Program End (fuses left as they were)", translated.
std::string ProgramEndText(ProgrammerHost& host, const ChipChanges& changes);
