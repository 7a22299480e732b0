#pragma once
// The fuse layout of the selected device, program-wide beside DeviceParams: set whenever a
// device is selected, empty when the fuse data does not know the device. The link reads it to
// guard fuse writes; the dialog and the command line show and take bits by name with it.
//
// The fuse data is FuseBits.ini beside the executable where it is there and readable, and the
// copy built into the program otherwise (device/FuseBitsTable.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device/FuseBitsTable.h"
#include "device/FuseLayout.h"

extern std::optional<FuseLayout> SelectedFuseLayout;

// FuseBits.ini beside the executable, where it ships with Device.ini.
std::filesystem::path FuseBitsPath();

// The layout of the device (its Device.ini name and signature) by the same rule, without
// selecting it: for a production job, which holds its chip's layout of its own. The notice is
// given every time (nothing is told once here).
FuseLayoutChoice ChooseFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature);

// Makes the layout of the device (its Device.ini name and signature) the selected one, or none.
// A file that cannot be read, or whose entry for the device cannot be used, is told once in a
// run; the built-in copy serves instead.
FuseLayoutNotice SelectFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature);

// Makes a layout chosen already (the device catalogue chooses one for each device) the selected
// one; its notice is told once in a run, as above.
FuseLayoutNotice SelectFuseLayout(FuseLayoutChoice choice);
