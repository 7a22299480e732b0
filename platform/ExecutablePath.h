#pragma once
// The program keeps its files beside its executable.
#include <filesystem>

// Full path of the running executable (tests may override it).
std::filesystem::path ExecutablePath();
// Makes ExecutablePath() return path from now on; an empty path restores the real one.
void OverrideExecutablePath(const std::filesystem::path& path);
// The directory of the executable.
std::filesystem::path ExecutableDirectory();
// The executable's path with its extension replaced by ".ini" (appended when it has none).
std::filesystem::path SettingsFilePath();
