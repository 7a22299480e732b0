#include "cli/WindowSettings.h"

#include <string>
#include <string_view>

#include "platform/ExecutablePath.h"
#include "platform/ProgramFolders.h"

namespace {

constexpr std::string_view CliMark = "-cli";
constexpr const char* WindowName = "pelorix";

// The last place where "-cli" stands in name as a word of its own: at the end, or before the '-'
// or '.' of a version or an extension (not the start of "-client"); npos for none.
std::size_t CliMarkIn(std::string_view name) {
    std::size_t found = std::string_view::npos;
    for (std::size_t at = name.find(CliMark); at != std::string_view::npos; at = name.find(CliMark, at + 1)) {
        const std::size_t end = at + CliMark.size();
        if (end == name.size() || name[end] == '-' || name[end] == '.')
            found = at;
    }
    return found;
}

}  // namespace

std::filesystem::path WindowSettingsFile(const std::filesystem::path& cliExecutable) {
    std::string name = cliExecutable.filename().string();
    const std::size_t mark = CliMarkIn(name);
    if (mark == std::string::npos)
        name = WindowName;
    else
        name.erase(mark, CliMark.size());
    return SettingsFilePathOf(cliExecutable.parent_path() / name);
}

std::filesystem::path WindowSettingsFileInUse(const std::filesystem::path& cliExecutable) {
    const std::filesystem::path beside = WindowSettingsFile(cliExecutable);
    return SettingsFolderOf(beside.parent_path(), beside.filename().string()) / beside.filename();
}
