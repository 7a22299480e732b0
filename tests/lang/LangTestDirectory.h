#pragma once
// A fresh directory standing for the executable's directory, removed again after the test.
#include <filesystem>
#include <string>

class LangTestDirectory {
public:
    LangTestDirectory();
    ~LangTestDirectory();
    LangTestDirectory(const LangTestDirectory&) = delete;
    LangTestDirectory& operator=(const LangTestDirectory&) = delete;

    const std::filesystem::path& Path() const { return Directory; }
    // A path for the executable inside the directory (the file itself need not exist).
    std::filesystem::path ExePath() const { return Directory / "pelorix"; }
    std::filesystem::path File(const std::string& name) const { return Directory / name; }

    void Write(const std::string& name, const std::string& text) const;
    // The whole file, or an empty text when it does not exist.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

private:
    std::filesystem::path Directory;
};
