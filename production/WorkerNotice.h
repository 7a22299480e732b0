#pragma once
// What a production worker says of its socket beyond its state: why the chip there is not
// programmed (another device, no answer, a locked chip, a chip an earlier run finished), why the
// next chip waits for the socket to be seen empty, or the file whose lock it waits for. A front
// end says it where it changes (the window on the adapter's row, pelorix-cli on a line), never at
// every look.
#include <functional>
#include <string>
#include <vector>

struct WorkerNotice {
    // English, translated where shown; "%1", "%2", ... stand for Values, which are shown as they
    // are (device names, signature bytes, numbers, files). nullptr: nothing to say.
    const char* Message = nullptr;
    std::vector<std::string> Values{};
    // A second English text after it (the line's diagnosis), translated; may be empty.
    std::string Detail{};

    explicit operator bool() const { return Message != nullptr; }
    bool operator==(const WorkerNotice& other) const;
};

// The notice in the user's words.
std::string WorkerNoticeText(const WorkerNotice& notice, const std::function<std::string(const std::string&)>& translate);

inline constexpr const char* NoChipAnswersMessage = "No chip answers";
inline constexpr const char* OtherDeviceInSocketMessage = "%1 (%2) in the socket, not the job's %3";
inline constexpr const char* UnknownChipInSocketMessage =
    "A chip with the signature %1 in the socket, which no device of Device.ini has, not the job's %2";
inline constexpr const char* LockedChipNotErasedMessage =
    "The chip in the socket is locked, and the job does not erase it: it cannot be programmed; take it out";
inline constexpr const char* LockedChipInSocketMessage =
    "The chip in the socket is locked: neither its device nor its serial number can be read, and it is not "
    "programmed; take it out (an erase unlocks it)";
inline constexpr const char* PassedEarlierMessage =
    "This chip passed in an earlier run, with the serial number %1: take it out";
inline constexpr const char* LockedMayBeFinishedMessage =
    "The chip in the socket is locked, as this job leaves its chips: its serial number cannot be read, so it may be "
    "one an earlier run finished; take it out";
inline constexpr const char* EmptySocketFirstLockedMessage =
    "The next chip is taken once the socket has been seen empty: a locked chip cannot be told from another";
inline constexpr const char* EmptySocketFirstFailedMessage =
    "The next chip is taken once the socket has been seen empty: a chip that failed cannot be told from another";
inline constexpr const char* EmptySocketFirstUnreadMessage =
    "The next chip is taken once the socket has been seen empty: the chip's serial number could not be read";
