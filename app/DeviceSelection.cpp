// The selected device: loading its record from Device.ini, the two images sized to it, and
// their hex views.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>

#include "app/HexDump.h"
#include "app/MainStatusBar.h"
#include "app/Mainfrm.h"
#include "config/Config.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "lang/qt/MessageBox.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

std::filesystem::path DeviceIniPath() { return ExecutableDirectory() / "Device.ini"; }

namespace {

// As "%06X" prints a signed field: the 32-bit pattern in upper-case hexadecimal, at least six
// digits.
QString SignatureText(std::int32_t signature) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(static_cast<std::uint32_t>(signature)));
    return QString::fromLatin1(text);
}

QString HexView(const std::vector<std::uint8_t>& image, std::int32_t size, int addressDigits) {
    // The image is the device's size; the smaller of the two never reads past either.
    const std::size_t length = std::min(image.size(), static_cast<std::size_t>(std::max(size, 0)));
    return QString::fromStdString(DumpImage(image.data(), length, addressDigits));
}

}  // namespace

void TMainForm::DeviceNameChange() {
    // DeviceIndex is only ever -1 here, so this skips exactly when nothing is selected; choosing
    // the loaded device again reloads it and erases the images.
    const int index = DeviceName->currentIndex();
    if (index == DeviceParams.DeviceIndex) return;

    // The whole record is read before anything changes, so that a device that cannot be used
    // leaves the loaded device, its record and its images as they are.
    const std::string section = DeviceName->currentText().toStdString();
    const TDeviceParams loaded = LoadDeviceSection(IniFile(DeviceIniPath()), section);
    if (const auto refusal = DeviceRefusal(loaded)) {
        {
            const QSignalBlocker blocker(DeviceName);
            DeviceName->setCurrentIndex(LoadedDeviceIndex);
        }
        ShowTranslated(*refusal);
        return;
    }

    ResetDeviceParams();
    DeviceParams = loaded;
    DeviceParams.DeviceIndex = -1;
    AllocateImages();
    LoadedDeviceIndex = index;
    // The fuse bits by name, and the guard of fuse writes, follow the device.
    if (const std::string problem = SelectFuseLayout(FuseBitsPath(), section, DeviceParams.Signature); !problem.empty())
        ShowMessage(Translate(FuseLayoutRefusalMessage) + "\n" + problem);

    StatusBar->SetPanelText(0, QString::fromStdString(section));
    StatusBar->SetPanelText(1, QString::number(DeviceParams.CodeMemory));
    StatusBar->SetPanelText(2, QString::number(DeviceParams.DataMemory));
    StatusBar->SetPanelText(3, SignatureText(DeviceParams.Signature));

    // Fuse values read from the previous chip mean nothing for this one.
    if (Config) Config->ClearFuseBoxes();

    ClearBuffers(0);
    ShowBuffers();
}

void TMainForm::ClearBuffers(int selector) { ClearImages(selector); }

void TMainForm::ShowBuffers() {
    // One text per view: appending line by line costs about a second on the largest devices.
    Memo->setPlainText(HexView(CodeBuffer, DeviceParams.CodeMemory, CodeAddressDigits));
    DMemo->setPlainText(HexView(DataBuffer, DeviceParams.DataMemory, DataAddressDigits));
}
