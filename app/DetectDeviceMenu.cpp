// Tool > Detect Device: the signature of the chip on the line selects its device in the list.
#include <QComboBox>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Mainfrm.h"
#include "chip/ProgrammerKind.h"
#include "commands/DeviceDetection.h"
#include "commands/OutcomeText.h"
#include "lang/qt/MessageBox.h"

void TMainForm::mnDetectClick() {
    std::vector<std::string> devices;
    for (int i = 0; i < DeviceName->count(); ++i) devices.push_back(DeviceSectionAt(i));
    const std::string selected = LoadedDeviceIndex >= 0 ? DeviceSectionAt(LoadedDeviceIndex) : std::string();
    std::optional<DeviceDetection> result;
    // A command is running: nothing starts, and its programmer stays as it is.
    if (RunningCommand) return;
    {
        // On SerialUPDI a detection needs a programmer that reaches whichever UPDI part is there:
        // the session goes without its record for it, and gets it back with the programmer of the
        // device selected, whatever happens meanwhile.
        const bool updi = KindReachesUpdi(SelectedProgrammerKind());
        const DeviceRecord* selectedRecord = WindowSession.Record;
        const auto giveBack = [this, selectedRecord](void*) {
            WindowSession.Record = selectedRecord;
            RouteSerialLine();
        };
        const std::unique_ptr<void, std::function<void(void*)>> restore(updi ? this : nullptr, giveBack);
        if (updi) {
            WindowSession.Record = nullptr;
            RouteSerialLine();
        }
        RunCommand([&](ProgrammerHost& host) {
            result = DetectDevice(host, Catalogue, selected);
            // A stopped detection selects nothing and says nothing more than RunCommand's "Stopped".
            if (host.StopRequested()) result.reset();
            const Outcome code = result ? result->Code : Outcome::Stopped;
            return CommandOutcome{"", code == Outcome::Done, false, code};
        }, CommandWrites::No, Telling::ComposedAfterwards);  // the message names the devices
    }
    // Not run (another command is running), or stopped.
    if (!result) return;
    const DeviceDetection detection = *result;

    // The device already selected stays as it is (its images too) when it is the one found.
    if (!detection.Devices.empty()) {
        const auto found = std::find(devices.begin(), devices.end(), detection.Devices.front());
        const int index = static_cast<int>(found - devices.begin());
        if (found != devices.end() && index != LoadedDeviceIndex) {
            DeviceName->setCurrentIndex(index);
            DeviceNameChange();
        }
    }
    ShowMessage(WithDiagnosis(*this, DetectionText(*this, detection)));
}
