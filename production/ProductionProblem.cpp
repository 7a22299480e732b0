#include "production/ProductionProblem.h"

#include <cerrno>
#include <cstring>

#include "commands/CommandOutcome.h"

std::string ProductionProblemText(const ProductionProblem& problem,
                                  const std::function<std::string(const std::string&)>& translate)
{
    std::string text = translate(problem.Message);
    if (!problem.About.empty())
        text += ": " + problem.About;
    std::string why = problem.Reason ? translate(problem.Reason) : "";
    if (!problem.Detail.empty())
        why += (why.empty() ? "" : ": ") + problem.Detail;
    if (!why.empty())
        text += " (" + why + ")";
    return text;
}

ProductionProblem LockProblemOf(const char* lockMessage, const std::string& file, int error)
{
    if (error == EWOULDBLOCK)
        return {FileLockHeldMessage, file, nullptr, "", LockProblem::Held};
    if (error == ECANCELED)
        return {StoppedMessage, file, nullptr, "", LockProblem::WaitGivenUp};
    return {lockMessage, file, nullptr, error != 0 ? std::strerror(error) : ""};
}
