#pragma once
// The image files last loaded or saved, newest first, for File > Recent Files, kept in the
// settings file's section "RecentFiles" as File1 .. File8: "Code:PATH" or "EEPROM:PATH", the
// image each went into.
#include <cstddef>
#include <string>
#include <vector>

class IniFile;

struct RecentFile {
    std::string Path;
    bool Eeprom = false;  // loaded into the EEPROM image, else the code image
    bool operator==(const RecentFile&) const = default;
};

class RecentFiles {
public:
    static constexpr std::size_t MaxFiles = 8;

    // file goes to the top; the same file for the same image is listed once, and the oldest
    // goes beyond MaxFiles.
    void Add(const RecentFile& file);
    void Remove(const RecentFile& file);
    const std::vector<RecentFile>& Files() const { return List; }

    // An entry that is neither kind is left out.
    void Load(const IniFile& settings);
    // Every key is written, the unused ones empty, so that a shorter list leaves nothing behind.
    void Save(IniFile& settings) const;

private:
    std::vector<RecentFile> List;
};
