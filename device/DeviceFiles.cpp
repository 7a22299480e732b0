#include "device/DeviceFiles.h"

#include "device/IspDeviceFile.h"
#include "device/SelectedFuseLayout.h"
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
    return {deviceFile.empty() ? ShippedDeviceFile() : deviceFile,
            AddedDeviceFilesOf(SystemConfigFolder(), UserConfigFolder()), FuseBitsPath()};
}

DeviceCatalogue LoadDeviceCatalogue(const DeviceFilePlaces& places)
{
    FuseBitsFile fuseBits = FuseBitsFile::Read(places.FuseBitsFile);
    DeviceCatalogue catalogue;
    // Each file of devices is read by the loader of its kind into a DeviceSource; a file of
    // another kind (the UPDI parts) is added here the same way, as a base or on top.
    catalogue.AddBase(ReadIspDeviceFile(places.DeviceFile, fuseBits));
    for (const std::filesystem::path& file : places.AddedFiles)
        catalogue.AddOnTop(ReadIspDeviceFile(file, fuseBits));
    catalogue.KeepFuseBits(std::move(fuseBits));
    return catalogue;
}
