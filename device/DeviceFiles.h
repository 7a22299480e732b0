#pragma once
// Which device files the program reads, in which order, and the catalogue made of them: the
// device file (the shipped Device.ini, or one the user gives in its place), then the system's
// /etc/pelorix/Device.ini, then the user's ~/.config/pelorix/Device.ini, each adding to or
// replacing the devices of those before it (device/DeviceCatalogue.h). The window and
// pelorix-cli read the same files.
#include <filesystem>
#include <vector>

#include "device/DeviceCatalogue.h"

struct DeviceFilePlaces {
    std::filesystem::path DeviceFile;               // the base
    std::vector<std::filesystem::path> AddedFiles;  // on top of it, in order
    std::filesystem::path FuseBitsFile;             // FuseBits.ini; the built-in copy serves without it
    // The UPDI parts' file that goes with the device file (device/UpdiDeviceSource.h); none when
    // empty.
    std::filesystem::path UpdiDeviceFile = {};
};

// The files that add to the device file: Device.ini in systemConfigFolder, then in
// userConfigFolder (an empty folder is left out).
std::vector<std::filesystem::path> AddedDeviceFilesOf(const std::filesystem::path& systemConfigFolder,
                                                      const std::filesystem::path& userConfigFolder);

// The places on this system, with deviceFile as the base (the shipped Device.ini when empty):
// the UPDI parts' file beside it, the added files from SystemConfigFolder and UserConfigFolder,
// FuseBits.ini among the shipped files.
DeviceFilePlaces DeviceFilePlacesOfThisSystem(const std::filesystem::path& deviceFile = {});

// The shipped Device.ini (beside the executable, or share/pelorix installed).
std::filesystem::path ShippedDeviceFile();

// Reads FuseBits.ini once, then the device file and every added file.
DeviceCatalogue LoadDeviceCatalogue(const DeviceFilePlaces& places);
