#pragma once
// The UPDI parts' device file as a source of the catalogue: DeviceUpdi.ini beside the device
// file in use, each part a device of the list; a refused part is told and left out.
#include <filesystem>

#include "device/DeviceCatalogue.h"

// The UPDI device file that goes with a device file: the one in the same folder.
std::filesystem::path UpdiDeviceFileBeside(const std::filesystem::path& deviceFile);

// The parts of the file; a missing file gives none and no problem (a folder of devices of the
// user's own need not have one), a file that cannot be read one problem.
DeviceSource ReadUpdiDeviceSource(const std::filesystem::path& file);
