#include "device/SelectedFuseLayout.h"

#include <cstring>
#include <set>
#include <utility>

#include "device/BuiltInFuseBits.h"
#include "platform/ExecutablePath.h"
#include "platform/ProgramFolders.h"
#include "platform/FileRead.h"
#include "platform/IniFile.h"

std::optional<FuseLayout> SelectedFuseLayout;

std::filesystem::path FuseBitsPath() { return ShippedFilesFolder() / "FuseBits.ini"; }

namespace {

// A notice the first time it comes up in this run, nothing after: the window selects a device
// at every start and every change, and one damaged file is worth one message.
FuseLayoutNotice Once(FuseLayoutNotice notice)
{
    static std::set<std::pair<std::string, std::string>> told;
    if (!told.insert({notice.Message, notice.Detail}).second)
        return {};
    return notice;
}

std::string ProblemDetail(const std::filesystem::path& file, const FileReadResult& read)
{
    std::string detail = file.string() + ": " + FileReadProblemText(read.Problem);
    if (read.Problem == FileReadProblem::Unreadable && read.Error != 0)
        detail += std::string(" (") + std::strerror(read.Error) + ")";
    return detail;
}

std::optional<FuseLayout> BuiltInLayout(const std::string& deviceName, std::int32_t signature)
{
    return FindFuseLayout(IniFile::FromText(BuiltInFuseBitsText()), deviceName, signature).Layout;
}

}  // namespace

FuseLayoutChoice ChooseFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature)
{
    FuseLayoutChoice choice;
    FileReadResult read = ReadWholeFile(fuseBitsFile);
    if (read.Problem == FileReadProblem::None) {
        // Read once: a lookup reads the file section by section.
        FuseLayoutLookup lookup = FindFuseLayout(IniFile::FromText(std::move(read.Bytes)), deviceName, signature);
        if (lookup.Layout) {
            choice.Layout = std::move(lookup.Layout);
            return choice;
        }
        if (!lookup.Problem.empty())
            choice.Notice = {FuseLayoutRefusalMessage, lookup.Problem};
    } else if (read.Problem != FileReadProblem::Missing) {
        choice.Notice = {FuseBitsUnreadableMessage, ProblemDetail(fuseBitsFile, read)};
    }
    choice.Layout = BuiltInLayout(deviceName, signature);
    return choice;
}

FuseLayoutNotice SelectFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature)
{
    FuseLayoutChoice choice = ChooseFuseLayout(fuseBitsFile, deviceName, signature);
    SelectedFuseLayout = std::move(choice.Layout);
    return choice.Notice ? Once(std::move(choice.Notice)) : FuseLayoutNotice{};
}
