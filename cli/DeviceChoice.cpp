#include "cli/DeviceChoice.h"

#include <fstream>
#include <strings.h>

#include "platform/IniFile.h"

std::vector<std::string> DeviceNames(const std::filesystem::path& deviceFile, std::string& error) {
    // IniFile reads a missing file as empty, which would look like "no devices": say why.
    if (!std::ifstream(deviceFile)) {
        error = "cannot read the device file " + deviceFile.string();
        return {};
    }
    std::vector<std::string> names = IniFile(deviceFile).ReadSections();
    if (names.empty())
        error = "the device file " + deviceFile.string() + " holds no device";
    return names;
}

DeviceLookup FindDevice(const std::filesystem::path& deviceFile, const std::string& requested,
                        const std::function<std::string(const std::string&)>& translate) {
    std::string error;
    const std::vector<std::string> names = DeviceNames(deviceFile, error);
    if (names.empty())
        return {std::nullopt, error};
    if (requested.empty())
        return {std::nullopt, "no device selected: give one with -d DEVICE (see 'pelorix-cli devices')"};

    for (const std::string& name : names) {
        if (strcasecmp(name.c_str(), requested.c_str()) != 0)
            continue;
        TDeviceParams params = LoadDeviceSection(IniFile(deviceFile), name);
        if (const auto refusal = DeviceRefusal(params))
            return {std::nullopt, name + ": " + translate(*refusal)};
        return {DeviceChoice{name, params}, {}};
    }
    return {std::nullopt, "unknown device '" + requested + "' (see 'pelorix-cli devices')"};
}
