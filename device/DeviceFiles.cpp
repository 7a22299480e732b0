#include "device/DeviceFiles.h"

#include "device/IspDeviceFile.h"
#include "device/SelectedFuseLayout.h"
#include "device/UpdiDeviceSource.h"
#include "platform/ProgramFolders.h"

#include <utility>

namespace {

constexpr const char* DeviceFileName = "Device.ini";

}  // namespace

std::vector<std::filesystem::path> AddedDeviceFilesOf(const std::filesystem::path& systemConfigFolder,
                                                      const std::filesystem::path& userConfigFolder)
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : {systemConfigFolder, userConfigFolder})
        if (!folder.empty())
            files.push_back(folder / DeviceFileName);
    return files;
}

std::filesystem::path ShippedDeviceFile() { return ShippedFilesFolder() / DeviceFileName; }

DeviceFilePlaces DeviceFilePlacesOfThisSystem(const std::filesystem::path& deviceFile)
{
    const std::filesystem::path base = deviceFile.empty() ? ShippedDeviceFile() : deviceFile;
    return {base, AddedDeviceFilesOf(SystemConfigFolder(), UserConfigFolder()), FuseBitsPath(),
            UpdiDeviceFileBeside(base)};
}

DeviceCatalogue LoadDeviceCatalogue(const DeviceFilePlaces& places)
{
    FuseBitsFile fuseBits = FuseBitsFile::Read(places.FuseBitsFile);
    DeviceCatalogue catalogue;
    // Each file of devices is read by the loader of its kind into a DeviceSource: the classic
    // parts' device file, then the UPDI parts' file beside it, then the files on top.
    catalogue.AddBase(ReadIspDeviceFile(places.DeviceFile, fuseBits));
    // The UPDI file adds its parts; a part it refuses is told, as a file on top's would be.
    if (!places.UpdiDeviceFile.empty()) {
        if (DeviceSource updi = ReadUpdiDeviceSource(places.UpdiDeviceFile); !updi.Devices.empty() ||
            !updi.Problems.empty())
            catalogue.AddOnTop(std::move(updi));
    }
    for (const std::filesystem::path& file : places.AddedFiles)
        catalogue.AddOnTop(ReadIspDeviceFile(file, fuseBits));
    catalogue.KeepFuseBits(std::move(fuseBits));
    return catalogue;
}
