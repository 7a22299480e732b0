#pragma once
// The devices pelorix-cli knows (the device file and the files added to it, as the window reads
// them), and finding the device to program among them: by the name given on the command line or
// saved by the window, without regard to case, and refusing a record the link could not use.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "device/DeviceCatalogue.h"
#include "device/DeviceParams.h"
#include "device/FuseBitsTable.h"

struct DeviceChoice {
    std::string Name;  // the section name as its device file spells it, byte for byte
    TDeviceParams Params;
    FuseLayoutChoice FuseBits;  // its fuse bits by name and what to tell about them
    // The catalogue's record (nullptr for the built-in one a detection starts from).
    const DeviceRecord* Record = nullptr;
};

struct DeviceLookup {
    std::optional<DeviceChoice> Device;
    std::string Error;  // English, when Device is empty
};

// The catalogue of deviceFile and the files that add to it on this system. error is set when
// deviceFile cannot be read, or cannot be a device file (a folder, a device, a file of more than
// 16 MiB), or when no file gives a device; translate, when given, words the cause.
DeviceCatalogue LoadCliDevices(const std::filesystem::path& deviceFile, std::string& error,
                               const std::function<std::string(const std::string&)>& translate = {});

// Says on stderr, one line each, what was wrong in the files added to the device file.
void NoteDeviceFileProblems(const DeviceCatalogue& devices, const CliOutput& output,
                            const std::function<std::string(const std::string&)>& translate = {});

// `devices`: one device a line, in list order, as DisplayText shows its name; a device that
// comes from a file added to the device file has that file after a tab.
std::string DeviceListText(const DeviceCatalogue& devices);

// requested: the -d name or the window's saved device (empty when neither is known), matched
// without regard to case against the section's bytes or the text DisplayText shows for them;
// translate: for the device record's refusal, a text of the program's own.
DeviceLookup FindDevice(const DeviceCatalogue& devices, const std::string& requested,
                        const std::function<std::string(const std::string&)>& translate);

// The device record that -d names, or the built-in record as the starting device of a detection.
DeviceChoice ChoiceOf(const CatalogueDevice& device);
DeviceChoice BuiltInChoice(const DeviceCatalogue& devices);
