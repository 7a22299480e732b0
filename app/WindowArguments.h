#pragma once
// The window's command line. The window needs no arguments; these sit beside that:
//
//   --sim-state FILE, --sim-state=FILE   the Simulator port holds the chip kept in FILE
//   IMAGE                                an image file loaded at start (a desktop's "Open with")
//   -h, --help / -V, --version           answered on stdout before any window, without a display
//
// The application object takes Qt's own arguments (-platform, -style, ...) out of argv before
// these are parsed. An argument the window does not know is said in a message box and ignored:
// the window still starts, as it does without them. Started from a desktop launcher, where nobody reads a
// terminal, a refusal would look like a program that does not start at all.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TMainForm;

// An argument that was ignored, and why (an English text to translate).
struct ArgumentProblem {
    std::string Argument;
    const char* Reason;
};

struct WindowArguments {
    std::optional<std::filesystem::path> SimStateFile;  // the last one given counts
    std::optional<std::string> ImageFile;               // the first one given
    std::vector<ArgumentProblem> Problems;
};

inline constexpr const char* UnknownArgumentMessage = "unknown argument, ignored";
inline constexpr const char* NoFileNameMessage = "no file name follows it; it was ignored";
inline constexpr const char* SecondImageMessage = "one image file is opened at start; this one was ignored";

// --help or --version anywhere on the command line (argv, Qt's own arguments still in it): the
// text to print on stdout, or nothing. Asked before the application object is made, so that it
// needs no display.
std::optional<std::string> AnswerWithoutWindow(const std::vector<std::string>& arguments);
std::string WindowUsageText();

// arguments: argv after the program's name, Qt's own taken out.
WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments);

// After the forms are created and before the window shows: each problem in a message box,
// then the state file held, then the image file loaded. An exception is shown and the window
// starts as it does without the file.
void ApplyWindowArguments(const WindowArguments& arguments, TMainForm& form);
