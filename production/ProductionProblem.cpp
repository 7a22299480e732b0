#include "production/ProductionProblem.h"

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
