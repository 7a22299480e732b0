#pragma once
// A scratch directory standing for the executable's directory: the language files the tests
// write and read sit beside the executable path they give CMultiLang.
#include <filesystem>
#include <string>

#include "tests/support/ScratchDirectory.h"

class LangTestDirectory : public ScratchDirectory {
public:
    // A path for the executable inside the directory (the file itself need not exist).
    std::filesystem::path ExePath() const { return File("pelorix"); }

    void Write(const std::string& name, const std::string& text) const { WriteText(File(name), text); }
    // The whole file, or an empty text when it does not exist.
    std::string Read(const std::string& name) const { return ReadText(File(name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
};
