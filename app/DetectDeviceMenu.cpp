// Tool > Detect Device: the signature of the chip on the line selects its device in the list.
#include <QComboBox>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/Mainfrm.h"
#include "commands/DeviceDetection.h"
#include "commands/OutcomeText.h"
#include "lang/qt/MessageBox.h"
#include "platform/IniFile.h"

namespace {

// RunCommand runs a command over the programmer host alone; the detection takes the device list
// from here and leaves its result here.
struct DetectionRun {
    std::vector<std::string> Devices;
    std::string Selected;
    std::optional<DeviceDetection> Result;
};
DetectionRun Run;

CommandOutcome DetectCommand(ProgrammerHost& host) {
    Run.Result = DetectDevice(host, IniFile(DeviceIniPath()), Run.Devices, Run.Selected);
    // A stopped detection selects nothing and says nothing more than RunCommand's "Stopped".
    if (host.StopRequested()) Run.Result.reset();
    return CommandOutcome{};  // the message names the devices, so it is composed afterwards
}

}  // namespace

void TMainForm::mnDetectClick() {
    if (RunningCommand) return;
    Run = DetectionRun{};
    for (int i = 0; i < DeviceName->count(); ++i) Run.Devices.push_back(DeviceSectionAt(i));
    if (LoadedDeviceIndex >= 0) Run.Selected = DeviceSectionAt(LoadedDeviceIndex);
    RunCommand(DetectCommand);
    if (!Run.Result) return;
    const DeviceDetection detection = *Run.Result;

    // The device already selected stays as it is (its images too) when it is the one found.
    if (!detection.Devices.empty()) {
        const auto found = std::find(Run.Devices.begin(), Run.Devices.end(), detection.Devices.front());
        const int index = static_cast<int>(found - Run.Devices.begin());
        if (found != Run.Devices.end() && index != LoadedDeviceIndex) {
            DeviceName->setCurrentIndex(index);
            DeviceNameChange();
        }
    }
    ShowMessage(WithDiagnosis(*this, DetectionText(*this, detection)));
}
