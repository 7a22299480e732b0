// File > Open Device File: the devices of another file in place of the shipped Device.ini for
// this run, as pelorix-cli's --device-file takes one; the system's and the user's device files
// still add to it, as they add to the shipped one.
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>

#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "device/DeviceFiles.h"
#include "device/SelectedFuseLayout.h"
#include "lang/qt/MessageBox.h"

namespace {

constexpr const char* DeviceFileWithoutDevicesMessage = "The file holds no device";

}  // namespace

void TMainForm::mnOpenDeviceFileClick() {
    FileDialogSetting dialog = DeviceFileDlg;
    dialog.InitialDir = DialogStartFolder(DeviceFileDlg);
    const std::string file = ActiveFileNameChooser()(this, dialog, FileDialogMode::Open);
    if (file.empty()) return;
    DeviceFileDlg.InitialDir = std::filesystem::path(file).parent_path().string();

    // The file is read whole before anything changes: one that cannot be read, or gives no
    // device, leaves the list and the loaded device as they are.
    DeviceCatalogue devices = LoadDeviceCatalogue(DeviceFilePlacesOfThisSystem(file));
    if (const DeviceFileProblem* unread = devices.BaseFileProblem()) {
        ShowMessage(DeviceFileProblemText(*unread, [this](const std::string& english) { return Translate(english); }));
        return;
    }
    const std::string base = devices.BaseFile().string();
    if (std::none_of(devices.Devices().begin(), devices.Devices().end(),
                     [&](const CatalogueDevice& device) { return device.Record.SourceFile == base; })) {
        ShowMessage(file + ": " + Translate(DeviceFileWithoutDevicesMessage));
        return;
    }

    const std::string loaded = LoadedDeviceIndex >= 0 ? DeviceSectionAt(LoadedDeviceIndex) : std::string();
    DeviceFileInUse = file;
    ShowDeviceList(std::move(devices));
    LoadedDeviceIndex = -1;
    const int index = loaded.empty() ? -1 : FindDeviceItem(loaded);
    // The loaded device stays loaded, with its images, where the file has it as it was;
    // otherwise the device of that name, or the first, is loaded as a choice in the list loads it.
    const CatalogueDevice* same = index >= 0 ? Catalogue.Find(DeviceSectionAt(index)) : nullptr;
    if (same && same->Record.Name == loaded && !same->Refusal && same->Record.Isp == DeviceParams) {
        {
            const QSignalBlocker blocker(DeviceName);
            DeviceName->setCurrentIndex(index);
        }
        LoadedDeviceIndex = index;
        DeviceName->setToolTip(DeviceName->itemData(index, Qt::ToolTipRole).toString());
        if (const FuseLayoutNotice notice = SelectFuseLayout(same->FuseBitsChoice()))
            ShowMessage(Translate(notice.Message) + "\n" + notice.Detail);
        return;
    }
    {
        const QSignalBlocker blocker(DeviceName);
        DeviceName->setCurrentIndex(index >= 0 ? index : 0);
    }
    DeviceNameChange();
}
