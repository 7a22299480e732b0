#pragma once
// The running executable, and the settings file named after it.
#include <filesystem>

// Full path of the running executable as it was at the first call (tests may override it). A
// file replaced or removed while the program runs does not change it.
std::filesystem::path ExecutablePath();
// Makes ExecutablePath() return path from now on; an empty path restores the real one.
void OverrideExecutablePath(const std::filesystem::path& path);
// The directory of the executable.
std::filesystem::path ExecutableDirectory();
// The settings file: named by SettingsFilePathOf(ExecutablePath()), in SettingsFolder() (beside the
// executable, or the user's configuration folder for an installed program: ProgramFolders.h).
std::filesystem::path SettingsFilePath();
// The settings file beside the executable at that path: the path with its extension replaced by
// ".ini", or with ".ini" appended when its name has no extension of its own ("pelorix-1.2" gives
// "pelorix-1.2.ini": a dotted version is part of the name, see ExecutablePath.cpp).
std::filesystem::path SettingsFilePathOf(std::filesystem::path executable);
