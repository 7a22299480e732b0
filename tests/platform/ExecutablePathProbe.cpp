// A program for ExecutablePathTest, started as a copy under a name of the test's choosing:
// replaces its own executable by renaming another file over it, as a rebuild does while the
// program runs, then prints where it keeps its settings.
//   executable_path_probe early|late REPLACEMENT
// "early" asks for the executable's path before the replacement, as the program does at start.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/ExecutablePath.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (std::strcmp(argv[1], "early") == 0) ExecutablePath();
    if (std::rename(argv[2], argv[0]) != 0) return 3;
    std::cout << SettingsFilePath().string() << '\n' << ExecutableDirectory().string() << '\n';
    return 0;
}
