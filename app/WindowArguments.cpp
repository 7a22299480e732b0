#include "app/WindowArguments.h"

#include "ProgramVersion.h"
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
        } else if (!argument.starts_with("-") || argument == "-") {
            // An image file, as a desktop's "Open with" passes it; a name "-" is a file too.
            if (parsed.ImageFile)
                parsed.Problems.push_back({argument, SecondImageMessage});
            else
                parsed.ImageFile = argument;
            continue;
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
        if (arguments.ImageFile) form.OpenImageFile(*arguments.ImageFile, TMainForm::IsEepromFileName(*arguments.ImageFile));
    } catch (...) {
        ShowCurrentException();
    }
}

std::string WindowUsageText() {
    return R"(Usage: pelorix [--sim-state FILE] [IMAGE]

Opens the Pelorix window, which programs Atmel AVR microcontrollers in the
circuit through a serial port or an FTDI adapter. IMAGE is an image file loaded
at start (Intel HEX, Motorola S-records, raw binary .bin, AVR ELF): into the
EEPROM image when its name ends in .eep, else into the code image.

Options:
  --sim-state FILE   the Simulator port holds the chip kept in FILE between
                     runs (the file pelorix-cli --sim-state keeps)
  -h, --help         show this help
  -V, --version      show the version

Qt's own options (-platform, -style, ...) are taken too. pelorix-cli runs the
same commands without a window. See pelorix(1).
)";
}

std::optional<std::string> AnswerWithoutWindow(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (argument == "-h" || argument == "--help") return WindowUsageText();
    for (const std::string& argument : arguments)
        if (argument == "-V" || argument == "--version") return std::string("pelorix ") + ProgramVersion + "\n";
    return std::nullopt;
}
