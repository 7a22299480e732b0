#pragma once
// Finding the device to program in Device.ini: by the name given on the command line or saved
// by the window, without regard to case, and refusing a record the link could not use.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceParams.h"

struct DeviceChoice {
    std::string Name;  // the section name as Device.ini spells it, byte for byte
    TDeviceParams Params;
};

struct DeviceLookup {
    std::optional<DeviceChoice> Device;
    std::string Error;  // English, when Device is empty
};

// The sections of the device file, in file order, as their bytes stand (DisplayText shows a
// name that is not UTF-8); empty with error set when the file cannot be read, or cannot be a
// device file (a folder, a device, a file of more than 16 MiB). translate, when given, words the
// cause.
std::vector<std::string> DeviceNames(const std::filesystem::path& deviceFile, std::string& error,
                                     const std::function<std::string(const std::string&)>& translate = {});

// requested: the -d name or the window's saved device (empty when neither is known), matched
// without regard to case against the section's bytes or the text DisplayText shows for them;
// translate: for the device record's refusal, a text of the program's own.
DeviceLookup FindDevice(const std::filesystem::path& deviceFile, const std::string& requested,
                        const std::function<std::string(const std::string&)>& translate);
