#pragma once
// Why a production job, its counter file or its log cannot be used: one message for the user,
// made of English texts that the front end translates and the words of the system, which it
// shows as they are.
#include <functional>
#include <string>

// A problem that is only that another program holds a file's lock: the file may be fine.
enum class LockProblem {
    None,
    Held,         // the lock was not waited for (a front end that must not wait tries again later)
    WaitGivenUp,  // the wait for it ended on a stop
};

struct ProductionProblem {
    const char* Message = "";  // English, translated where shown
    std::string About;         // the entry or file it is about ("[Job] CodeFile=a.hex"); may be empty
    const char* Reason = nullptr;  // English, translated where shown: what is wrong with it; may be null
    std::string Detail;        // the system's own words (strerror), or a number; shown untranslated
    LockProblem Lock = LockProblem::None;  // About is then the file whose lock another program holds
};

inline constexpr const char* FileLockHeldMessage = "The file is held by another program";
// What a front end says while it waits for such a file (%1: the file).
inline constexpr const char* WaitingForLockMessage = "Waiting for %1, held by another program";

// The problem of a file's lock that could not be taken (errno value error): held by another
// program, the wait given up (ECANCELED), or lockMessage with the system's words.
ProductionProblem LockProblemOf(const char* lockMessage, const std::string& file, int error);

// "Message: About (Reason: Detail)", each part only where it is given.
std::string ProductionProblemText(const ProductionProblem& problem,
                                  const std::function<std::string(const std::string&)>& translate);
