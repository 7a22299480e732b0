#include "app/WindowArguments.h"

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "lang/qt/MessageBox.h"

namespace {

constexpr std::string_view SimStateOption = "--sim-state";

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments) {
    WindowArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::optional<std::string> file;
        if (argument == SimStateOption) {
            if (i + 1 < arguments.size()) file = arguments[++i];
        } else if (argument.starts_with(std::string(SimStateOption) + "=")) {
            file = argument.substr(SimStateOption.size() + 1);
        } else {
            parsed.Problems.push_back({argument, UnknownArgumentMessage});
            continue;
        }
        if (!file || file->empty())
            parsed.Problems.push_back({std::string(SimStateOption), NoFileNameMessage});
        else
            parsed.SimStateFile = *file;
    }
    return parsed;
}

void ApplyWindowArguments(const WindowArguments& arguments, TMainForm& form) {
    try {
        for (const ArgumentProblem& problem : arguments.Problems)
            ShowMessage(problem.Argument + ": " + form.Translate(problem.Reason));
        if (arguments.SimStateFile) form.HoldSimState(*arguments.SimStateFile);
    } catch (...) {
        ShowCurrentException();
    }
}
