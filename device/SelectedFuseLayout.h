#pragma once
// The fuse layout of the selected device, program-wide beside DeviceParams: set whenever a
// device is selected, empty when FuseBits.ini does not know the device. The link reads it to
// guard fuse writes; the dialog and the command line show and take bits by name with it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device/FuseLayout.h"

extern std::optional<FuseLayout> SelectedFuseLayout;

// FuseBits.ini beside the executable, where it ships with Device.ini.
std::filesystem::path FuseBitsPath();

// Makes the layout of the device (its Device.ini name and signature) found in the file the
// selected one, or none; returns the lookup's Problem (empty when nothing is wrong). A missing
// file knows no device.
std::string SelectFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                             std::int32_t signature);
