#pragma once
// What was wrong in a device file, as the catalogue tells it: which file, which section, entry
// or line, and why.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/FileRead.h"

struct DeviceFileProblem {
    enum class Kind {
        FileNotRead,    // the file cannot be read (Read says why; a missing file too)
        DeviceRefused,  // a section whose record the program cannot use
        LineNotRead,    // a line no read sees: not an entry, before the first section, a repeated section
    };
    Kind What = Kind::FileNotRead;
    std::filesystem::path File;
    // What in the file: "[section] key=value", or the line not read; empty for the whole file.
    std::string Where;
    std::string Message;  // English, translated where it is told
    std::string Detail;   // told as it stands after the message (the system's words); may be empty
    FileReadProblem Read = FileReadProblem::None;  // FileNotRead: why
    int Error = 0;                                 // FileNotRead: the errno value behind it, or 0
};

// "FILE: WHERE: MESSAGE: DETAIL", the message translated, the parts that are empty left out.
std::string DeviceFileProblemText(const DeviceFileProblem& problem,
                                  const std::function<std::string(const std::string&)>& translate);

inline constexpr const char* DeviceFileLineNotReadMessage = "this line is not read";
