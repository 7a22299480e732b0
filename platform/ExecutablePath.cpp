#include "platform/ExecutablePath.h"

#include "platform/ProgramFolders.h"

#include <cctype>
#include <string_view>
#include <system_error>

namespace {

std::filesystem::path& Override()
{
    static std::filesystem::path path;
    return path;
}

// What the kernel adds to /proc/self/exe once the file the program was started from has been
// removed or replaced (a rebuild while the program runs).
constexpr std::string_view DeletedMark = " (deleted)";

std::filesystem::path ReadExecutableLink()
{
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc the program still finds files relative to where it was started.
    if (error)
        return std::filesystem::current_path(error) / "pelorix";
    const std::string text = link.string();
    if (text.ends_with(DeletedMark) && !std::filesystem::exists(link, error))
        return text.substr(0, text.size() - DeletedMark.size());
    return link;
}

// An extension of the executable's own: the part after the last dot of the name when it starts
// with a letter and holds only letters and digits ("exe", "bin", "x64"). What follows a dot in
// "pelorix-1.2" or "pelorix-2.0-rc1" is part of a version and so of the name.
bool HasExtensionOfItsOwn(const std::filesystem::path& file)
{
    const std::string extension = file.extension().string();
    if (extension.size() < 2 || !std::isalpha(static_cast<unsigned char>(extension[1])))
        return false;
    for (std::size_t i = 1; i < extension.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

} // namespace

std::filesystem::path ExecutablePath()
{
    if (!Override().empty())
        return Override();
    // Taken at the first call, early in the start: the executable may be replaced while the
    // program runs, and the files beside it must stay the ones it started with.
    static const std::filesystem::path path = ReadExecutableLink();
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
    return SettingsFolder() / SettingsFilePathOf(ExecutablePath()).filename();
}

std::filesystem::path SettingsFilePathOf(std::filesystem::path path)
{
    if (HasExtensionOfItsOwn(path.filename()))
        path.replace_extension(".ini");
    else
        path += ".ini";
    return path;
}
