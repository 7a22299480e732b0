#include "device/SelectedFuseLayout.h"

#include <set>
#include <utility>

#include "platform/ProgramFolders.h"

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

}  // namespace

FuseLayoutChoice ChooseFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature)
{
    return FuseBitsFile::Read(fuseBitsFile).Choose(deviceName, signature);
}

FuseLayoutNotice SelectFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature)
{
    return SelectFuseLayout(ChooseFuseLayout(fuseBitsFile, deviceName, signature));
}

FuseLayoutNotice SelectFuseLayout(FuseLayoutChoice choice)
{
    SelectedFuseLayout = std::move(choice.Layout);
    return choice.Notice ? Once(std::move(choice.Notice)) : FuseLayoutNotice{};
}
