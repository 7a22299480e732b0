#pragma once
// pelorix-cli takes the device and port the window saved as its defaults. The window keeps them
// in the settings file named after its own executable (pelorix-1.2 keeps pelorix-1.2.ini), so
// the command line finds the window by its own name: the same name without "-cli".
#include <filesystem>

// The settings file of the window beside the command line at cliExecutable: pelorix-cli reads
// pelorix.ini, pelorix-1.2-cli and pelorix-cli-1.2 read pelorix-1.2.ini; a name without "-cli"
// says nothing of its window, which is then the one named pelorix.
std::filesystem::path WindowSettingsFile(const std::filesystem::path& cliExecutable);

// That settings file where the window keeps it: beside the command line when that folder is
// writable or the file is already there, else in the user's configuration folder (ProgramFolders.h).
std::filesystem::path WindowSettingsFileInUse(const std::filesystem::path& cliExecutable);
