#include "cli/DeviceChoice.h"

#include <cstring>
#include <strings.h>

#include "platform/FileRead.h"
#include "platform/IniFile.h"
#include "platform/TextCodecs.h"

std::vector<std::string> DeviceNames(const std::filesystem::path& deviceFile, std::string& error,
                                     const std::function<std::string(const std::string&)>& translate) {
    // IniFile reads a missing file, a folder or a device as empty, which would look like "no
    // devices": say why.
    const FileReadResult place = CheckFileReadable(deviceFile);
    if (place.Problem == FileReadProblem::Missing || place.Problem == FileReadProblem::Unreadable) {
        error = "cannot read the device file " + deviceFile.string() +
                (place.Error != 0 ? std::string(": ") + std::strerror(place.Error) : "");
        return {};
    }
    if (place.Problem != FileReadProblem::None) {
        const std::string reason = FileReadProblemText(place.Problem);
        error = deviceFile.string() + ": " + (translate ? translate(reason) : reason);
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
    const std::vector<std::string> names = DeviceNames(deviceFile, error, translate);
    if (names.empty())
        return {std::nullopt, error};
    if (requested.empty())
        return {std::nullopt, "no device selected: give one with -d DEVICE (see 'pelorix-cli devices')"};

    for (const std::string& name : names) {
        // The name as the file has it (the window saves it so), or as 'devices' shows it.
        if (strcasecmp(name.c_str(), requested.c_str()) != 0 &&
            strcasecmp(DisplayText(name).c_str(), requested.c_str()) != 0)
            continue;
        TDeviceParams params = LoadDeviceSection(IniFile(deviceFile), name);
        if (const auto refusal = DeviceRefusal(params))
            return {std::nullopt, DisplayText(name) + ": " + translate(*refusal)};
        return {DeviceChoice{name, params}, {}};
    }
    return {std::nullopt, "unknown device '" + requested + "' (see 'pelorix-cli devices')"};
}
