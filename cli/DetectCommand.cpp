#include "cli/DetectCommand.h"

#include "chip/OpenProgrammer.h"
#include "cli/ChipFailure.h"
#include "commands/DeviceDetection.h"
#include "device/ClassicParams.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "platform/TextCodecs.h"

namespace {

// Detects the device; a failure is reported and leaves detection.Devices empty.
Outcome Detect(CliHost& host, const CliOutput& output, const DeviceCatalogue& devices, const std::string& selected,
               DeviceDetection& detection) {
    detection = DetectDevice(host, devices, selected);
    if (detection.Devices.empty())
        return FailChipCommand(host, output, DetectionText(host, detection), detection.Code);
    return Outcome::Done;
}

}  // namespace

DeviceLookup StartingDevice(const DeviceCatalogue& devices, const CliArguments& args, const std::string& savedDevice,
                            const std::function<std::string(const std::string&)>& translate) {
    if (args.Device && !DeviceIsDetected(args))
        return FindDevice(devices, *args.Device, translate);
    DeviceLookup saved = FindDevice(devices, savedDevice, translate);
    if (saved.Device)
        return saved;
    return {BuiltInChoice(devices), {}};
}

Outcome RunDetect(CliHost& host, const CliOutput& output, const DeviceCatalogue& devices, const std::string& selected) {
    DeviceDetection detection;
    if (const Outcome detected = Detect(host, output, devices, selected, detection); detected != Outcome::Done)
        return detected;
    return output.Succeed(DetectionText(host, detection));
}

Outcome SelectDetectedDevice(CliHost& host, const CliOutput& output, const DeviceCatalogue& devices,
                             const std::string& selected, ProgrammerKind kind) {
    DeviceDetection detection;
    if (const Outcome detected = Detect(host, output, devices, selected, detection); detected != Outcome::Done)
        return detected;
    const CatalogueDevice& device = *devices.Find(detection.Devices.front());
    if (!KindReachesUpdi(kind) && !device.Record.Isp)
        return output.Fail(Outcome::NotSupported,
                           DisplayText(device.Record.Name) + ": " + host.Translate(DeviceWithoutIspMessage));
    if (const std::optional<std::string> mismatch = ProgrammerMismatch(kind, &device.Record))
        return output.Fail(Outcome::NotSupported, DisplayText(device.Record.Name) + ": " + host.Translate(*mismatch));
    DeviceParams = ClassicParamsOf(device.Record);
    host.Session().Record = &device.Record;
    AllocateImages();
    // The detected chip's fuse layout guards its fuse writes, as for a device named with -d.
    if (const FuseLayoutNotice notice = SelectFuseLayout(device.FuseBitsChoice()))
        output.Note(host.Translate(notice.Message) + " " + notice.Detail);
    output.Err << DetectionText(host, detection) << '\n';
    output.Err.flush();
    return Outcome::Done;
}
