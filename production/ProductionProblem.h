#pragma once
// Why a production job, its counter file or its log cannot be used: one message for the user,
// made of English texts that the front end translates and the words of the system, which it
// shows as they are.
#include <functional>
#include <string>

struct ProductionProblem {
    const char* Message = "";  // English, translated where shown
    std::string About;         // the entry or file it is about ("[Job] CodeFile=a.hex"); may be empty
    const char* Reason = nullptr;  // English, translated where shown: what is wrong with it; may be null
    std::string Detail;        // the system's own words (strerror), or a number; shown untranslated
};

// "Message: About (Reason: Detail)", each part only where it is given.
std::string ProductionProblemText(const ProductionProblem& problem,
                                  const std::function<std::string(const std::string&)>& translate);
