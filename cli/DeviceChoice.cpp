#include "cli/DeviceChoice.h"

#include <cstring>
#include <strings.h>

#include "device/ClassicParams.h"
#include "device/DeviceFiles.h"
#include "device/UpdiDeviceSource.h"
#include "platform/FileRead.h"
#include "platform/TextCodecs.h"

DeviceCatalogue LoadCliDevices(const std::filesystem::path& deviceFile, std::string& error,
                               const std::function<std::string(const std::string&)>& translate) {
    DeviceCatalogue devices = LoadDeviceCatalogue(DeviceFilePlacesOfThisSystem(deviceFile));
    // A device file that cannot be read would look like "no devices": say why.
    if (const DeviceFileProblem* unread = devices.BaseFileProblem()) {
        if (unread->Read == FileReadProblem::Missing || unread->Read == FileReadProblem::Unreadable) {
            error = "cannot read the device file " + deviceFile.string() +
                    (unread->Error != 0 ? std::string(": ") + std::strerror(unread->Error) : "");
        } else {
            const std::string reason = FileReadProblemText(unread->Read);
            error = deviceFile.string() + ": " + (translate ? translate(reason) : reason);
        }
    } else if (devices.Empty()) {
        error = "the device file " + deviceFile.string() + " holds no device";
    }
    return devices;
}

void NoteDeviceFileProblems(const DeviceCatalogue& devices, const CliOutput& output,
                            const std::function<std::string(const std::string&)>& translate) {
    for (const DeviceFileProblem& problem : devices.Problems())
        if (&problem != devices.BaseFileProblem()) output.Note(DeviceFileProblemText(problem, translate));
}

std::string DeviceListText(const DeviceCatalogue& devices) {
    std::string text;
    const std::string base = devices.BaseFile().string();
    const std::string updi = UpdiDeviceFileBeside(devices.BaseFile()).string();
    for (const CatalogueDevice& device : devices.Devices()) {
        text += DisplayText(device.Record.Name);
        // The shipped files go without saying; a device of the user's own files names its file.
        if (device.Record.SourceFile != base && device.Record.SourceFile != updi)
            text += "\t" + DisplayText(device.Record.SourceFile);
        text += '\n';
    }
    return text;
}

DeviceLookup FindDevice(const DeviceCatalogue& devices, const std::string& requested,
                        const std::function<std::string(const std::string&)>& translate) {
    if (requested.empty())
        return {std::nullopt, "no device selected: give one with -d DEVICE (see 'pelorix-cli devices')"};

    for (const CatalogueDevice& device : devices.Devices()) {
        const std::string& name = device.Record.Name;
        // The name as the file has it (the window saves it so), or as 'devices' shows it.
        if (strcasecmp(name.c_str(), requested.c_str()) != 0 &&
            strcasecmp(DisplayText(name).c_str(), requested.c_str()) != 0)
            continue;
        if (device.Refusal) return {std::nullopt, DisplayText(name) + ": " + translate(*device.Refusal)};
        return {ChoiceOf(device), {}};
    }
    return {std::nullopt, "unknown device '" + requested + "' (see 'pelorix-cli devices')"};
}

DeviceChoice ChoiceOf(const CatalogueDevice& device) {
    return {device.Record.Name, ClassicParamsOf(device.Record), device.FuseBitsChoice(), &device.Record};
}

DeviceChoice BuiltInChoice(const DeviceCatalogue& devices) {
    const TDeviceParams builtIn;
    return {"", builtIn, devices.FuseBitsFor("", builtIn.Signature)};
}
