#include "cli/WindowSettings.h"

#include <string>

#include "platform/ExecutablePath.h"

namespace {

constexpr const char* CliMark = "-cli";
constexpr const char* WindowName = "pelorix";

}  // namespace

std::filesystem::path WindowSettingsFile(const std::filesystem::path& cliExecutable) {
    std::string name = cliExecutable.filename().string();
    const std::size_t mark = name.rfind(CliMark);
    if (mark == std::string::npos)
        name = WindowName;
    else
        name.erase(mark, std::char_traits<char>::length(CliMark));
    return SettingsFilePathOf(cliExecutable.parent_path() / name);
}
