#pragma once
// The fuse layout of the selected device, program-wide beside DeviceParams: set whenever a
// device is selected, empty when the fuse data does not know the device. The link reads it to
// guard fuse writes; the dialog and the command line show and take bits by name with it.
//
// The fuse data is FuseBits.ini beside the executable where it is there and readable, and the
// copy built into the program otherwise, or for a chip whose entry in the file is damaged or
// missing: the guard never goes without a chip's layout that the program was built knowing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device/FuseLayout.h"

extern std::optional<FuseLayout> SelectedFuseLayout;

// FuseBits.ini beside the executable, where it ships with Device.ini.
std::filesystem::path FuseBitsPath();

// What the user is told about the fuse data: an English message to translate and the detail
// that follows it (a file and its problem, or "[section] key=value"); Message empty when there
// is nothing to tell.
struct FuseLayoutNotice {
    std::string Message;
    std::string Detail;
    explicit operator bool() const { return !Message.empty(); }
};

// The layout of the device (its Device.ini name and signature) by the same rule, without
// selecting it: for a production job, which holds its chip's layout of its own. The notice is
// given every time (nothing is told once here).
struct FuseLayoutChoice {
    std::optional<FuseLayout> Layout;  // empty when neither the file nor the built-in copy knows the chip
    FuseLayoutNotice Notice;
};
FuseLayoutChoice ChooseFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature);

// Makes the layout of the device (its Device.ini name and signature) the selected one, or none.
// A file that cannot be read, or whose entry for the device cannot be used, is told once in a
// run; the built-in copy serves instead.
FuseLayoutNotice SelectFuseLayout(const std::filesystem::path& fuseBitsFile, const std::string& deviceName,
                                  std::int32_t signature);

inline constexpr const char* FuseBitsUnreadableMessage =
    "FuseBits.ini cannot be read; the fuse bits built into the program are used.";
