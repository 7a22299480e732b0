#include "device/UpdiDeviceSource.h"

#include <system_error>

#include "device/UpdiDeviceFile.h"

std::filesystem::path UpdiDeviceFileBeside(const std::filesystem::path& deviceFile) {
    return deviceFile.parent_path() / UpdiDeviceFileName;
}

DeviceSource ReadUpdiDeviceSource(const std::filesystem::path& file) {
    DeviceSource source;
    source.File = file;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return source;
    const UpdiDeviceFileLoad load = LoadUpdiDeviceFile(file);
    for (const DeviceRecord& record : load.Records) {
        CatalogueDevice device;
        device.Record = record;
        device.Record.SourceFile = file.string();
        source.Devices.push_back(std::move(device));
    }
    for (const std::string& problem : load.Problems) {
        DeviceFileProblem told;
        told.What = DeviceFileProblem::Kind::DeviceRefused;
        told.File = file;
        told.Message = problem;
        source.Problems.push_back(std::move(told));
    }
    return source;
}
