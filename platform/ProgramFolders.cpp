#include "platform/ProgramFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/ExecutablePath.h"

namespace {

constexpr const char* ProgramFolderName = "pelorix";

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& executableFolder,
                                           const SettingsFolderFacts& facts) {
    if ((facts.BesideExecutableWritable && !facts.InstalledUnderPrefix) || facts.SettingsFileBesideExecutable)
        return executableFolder;
    const std::filesystem::path config = UserConfigFolderOf(facts.XdgConfigHome, facts.Home);
    return config.empty() ? executableFolder : config;
}

std::filesystem::path UserConfigFolderOf(const std::string& xdgConfigHome, const std::string& home) {
    if (!xdgConfigHome.empty() && std::filesystem::path(xdgConfigHome).is_absolute())
        return std::filesystem::path(xdgConfigHome) / ProgramFolderName;
    if (!home.empty()) return std::filesystem::path(home) / ".config" / ProgramFolderName;
    return {};
}

std::filesystem::path SystemConfigFolderOf(const std::string& sysconfdir) {
    const std::filesystem::path etc =
        !sysconfdir.empty() && std::filesystem::path(sysconfdir).is_absolute() ? sysconfdir : "/etc";
    return etc / ProgramFolderName;
}

std::filesystem::path UserConfigFolder() {
    return UserConfigFolderOf(EnvironmentText("XDG_CONFIG_HOME"), EnvironmentText("HOME"));
}

std::filesystem::path SystemConfigFolder() { return SystemConfigFolderOf(EnvironmentText("PELORIX_SYSCONFDIR")); }

std::filesystem::path SettingsFolderOf(const std::filesystem::path& executableFolder,
                                       const std::string& settingsFileName) {
    std::error_code error;
    SettingsFolderFacts facts;
    facts.BesideExecutableWritable = ::access(executableFolder.c_str(), W_OK) == 0;
    facts.SettingsFileBesideExecutable = std::filesystem::exists(executableFolder / settingsFileName, error);
    facts.InstalledUnderPrefix = ShippedFilesFolderOf(executableFolder) != executableFolder;
    facts.XdgConfigHome = EnvironmentText("XDG_CONFIG_HOME");
    facts.Home = EnvironmentText("HOME");
    const std::filesystem::path folder = ChooseSettingsFolder(executableFolder, facts);
    // A failure shows later, when the settings cannot be written, where the program says so.
    if (folder != executableFolder) std::filesystem::create_directories(folder, error);
    return folder;
}

std::filesystem::path ShippedFilesFolderOf(const std::filesystem::path& executableFolder) {
    std::error_code error;
    if (std::filesystem::exists(executableFolder / "Device.ini", error)) return executableFolder;
    const std::filesystem::path installed = executableFolder.parent_path() / "share" / ProgramFolderName;
    if (std::filesystem::is_directory(installed, error)) return installed;
    return executableFolder;
}

std::filesystem::path SettingsFolder() {
    return SettingsFolderOf(ExecutableDirectory(), SettingsFilePathOf(ExecutablePath()).filename().string());
}

std::filesystem::path ShippedFilesFolder() {
    return ShippedFilesFolderOf(ExecutableDirectory());
}
