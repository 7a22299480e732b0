#include "device/SelectedFuseLayout.h"

#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

std::optional<FuseLayout> SelectedFuseLayout;

std::filesystem::path FuseBitsPath() { return ExecutableDirectory() / "FuseBits.ini"; }

std::string SelectFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                             std::int32_t signature)
{
    FuseLayoutLookup lookup = FindFuseLayout(IniFile(fuseBitsFile), deviceName, signature);
    SelectedFuseLayout = std::move(lookup.Layout);
    return lookup.Problem;
}
