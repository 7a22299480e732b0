#pragma once
// Where the program finds the files it ships with and where it keeps the files it writes.
// Run from a build folder (or any folder it may write to), everything sits beside the executable.
// Installed under a prefix (/usr/bin/pelorix), it reads what it ships from <prefix>/share/pelorix
// and keeps settings and the language files it writes in the user's configuration folder, as it
// cannot write beside /usr/bin.
#include <filesystem>
#include <string>

// What decides where the settings go, gathered from the system so the choice itself is plain.
struct SettingsFolderFacts {
    // The executable's folder accepts new files from this user.
    bool BesideExecutableWritable = false;
    // The settings file already lies beside the executable.
    bool SettingsFileBesideExecutable = false;
    // The program is installed under a prefix: what it ships lies in <prefix>/share/pelorix, not
    // beside the executable.
    bool InstalledUnderPrefix = false;
    // $XDG_CONFIG_HOME and $HOME, empty when unset.
    std::string XdgConfigHome;
    std::string Home;
};

// Beside the executable when that folder is writable or the settings file is already there (a
// user who kept settings beside a copy of the program keeps them there); else <config>/pelorix,
// with <config> $XDG_CONFIG_HOME when it is an absolute path (a relative one is ignored, as the
// XDG rules say) or else $HOME/.config. Without either it stays beside the executable. Beside an
// installed program's executable only when the settings file is already there: root may write to
// /usr/bin, but `sudo pelorix` must not leave its settings among the system's programs.
std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& executableFolder,
                                           const SettingsFolderFacts& facts);

// The folder for the settings file named settingsFileName of the executable in executableFolder,
// chosen as above from this system; a configuration folder chosen is made if missing, as the
// program is about to write there.
std::filesystem::path SettingsFolderOf(const std::filesystem::path& executableFolder,
                                       const std::string& settingsFileName);

// The folder of the files the program ships with (Device.ini, FuseBits.ini, language.jpn): the
// executable's folder when Device.ini lies there; else <executable folder>/../share/pelorix when
// that exists (an installed program); else the executable's folder.
std::filesystem::path ShippedFilesFolderOf(const std::filesystem::path& executableFolder);

// The same two for the running executable.
std::filesystem::path SettingsFolder();
std::filesystem::path ShippedFilesFolder();

// The user's configuration folder of the program: <config>/pelorix, with <config>
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (xdgConfigHome and home as
// those variables hold them, empty when unset); empty without either. The settings folder
// above is this one where it is not beside the executable.
std::filesystem::path UserConfigFolderOf(const std::string& xdgConfigHome, const std::string& home);
// The system's configuration folder of the program: <etc>/pelorix, with <etc> /etc, or the
// absolute folder that $PELORIX_SYSCONFDIR names (an installation that keeps its configuration
// elsewhere; the tests, which must never read the real /etc).
std::filesystem::path SystemConfigFolderOf(const std::string& sysconfdir);

// The same two from this process's environment; neither is made.
std::filesystem::path UserConfigFolder();
std::filesystem::path SystemConfigFolder();
