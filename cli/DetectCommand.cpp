#include "cli/DetectCommand.h"

#include "cli/ChipFailure.h"
#include "commands/DeviceDetection.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "device/FuseLayout.h"
#include "platform/IniFile.h"

namespace {

// Detects the device; a failure is reported and leaves detection.Devices empty.
Outcome Detect(CliHost& host, const CliOutput& output, const std::filesystem::path& deviceFile,
               const std::string& selected, DeviceDetection& detection) {
    std::string error;
    const std::vector<std::string> names = DeviceNames(deviceFile, error);
    detection = DetectDevice(host, IniFile(deviceFile), names, selected);
    if (detection.Devices.empty())
        return FailChipCommand(host, output, DetectionText(host, detection), detection.Code);
    return Outcome::Done;
}

}  // namespace

DeviceLookup StartingDevice(const std::filesystem::path& deviceFile, const CliArguments& args,
                            const std::string& savedDevice,
                            const std::function<std::string(const std::string&)>& translate) {
    if (args.Device && !DeviceIsDetected(args))
        return FindDevice(deviceFile, *args.Device, translate);
    std::string error;
    if (DeviceNames(deviceFile, error).empty())
        return {std::nullopt, error};
    DeviceLookup saved = FindDevice(deviceFile, savedDevice, translate);
    if (saved.Device)
        return saved;
    return {DeviceChoice{"", TDeviceParams{}}, {}};
}

Outcome RunDetect(CliHost& host, const CliOutput& output, const std::filesystem::path& deviceFile,
                  const std::string& selected) {
    DeviceDetection detection;
    if (const Outcome detected = Detect(host, output, deviceFile, selected, detection); detected != Outcome::Done)
        return detected;
    return output.Succeed(DetectionText(host, detection));
}

Outcome SelectDetectedDevice(CliHost& host, const CliOutput& output, const std::filesystem::path& deviceFile,
                             const std::string& selected) {
    DeviceDetection detection;
    if (const Outcome detected = Detect(host, output, deviceFile, selected, detection); detected != Outcome::Done)
        return detected;
    const std::string& device = detection.Devices.front();
    DeviceParams = LoadDeviceSection(IniFile(deviceFile), device);
    AllocateImages();
    // The detected chip's fuse layout guards its fuse writes, as for a device named with -d.
    if (const FuseLayoutNotice notice = SelectFuseLayout(FuseBitsPath(), device, DeviceParams.Signature))
        output.Note(host.Translate(notice.Message) + " " + notice.Detail);
    output.Err << DetectionText(host, detection) << '\n';
    output.Err.flush();
    return Outcome::Done;
}
