#include "device/DeviceFileProblem.h"

std::string DeviceFileProblemText(const DeviceFileProblem& problem,
                                  const std::function<std::string(const std::string&)>& translate)
{
    std::string text = problem.File.string() + ": ";
    if (!problem.Where.empty())
        text += problem.Where + ": ";
    text += translate ? translate(problem.Message) : problem.Message;
    if (!problem.Detail.empty())
        text += ": " + problem.Detail;
    return text;
}
