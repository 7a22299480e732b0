#include "platform/ExecutablePath.h"

#include <system_error>

namespace {

std::filesystem::path& Override()
{
    static std::filesystem::path path;
    return path;
}

} // namespace

std::filesystem::path ExecutablePath()
{
    if (!Override().empty())
        return Override();
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc the program still finds files relative to where it was started.
    if (error)
        return std::filesystem::current_path(error) / "pelorix";
    return path;
}

void OverrideExecutablePath(const std::filesystem::path& path)
{
    Override() = path;
}

std::filesystem::path ExecutableDirectory()
{
    return ExecutablePath().parent_path();
}

std::filesystem::path SettingsFilePath()
{
    std::filesystem::path path = ExecutablePath();
    // replace_extension also appends when the name has no extension: "pelorix" -> "pelorix.ini".
    path.replace_extension(".ini");
    return path;
}
