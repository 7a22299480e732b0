// The selected device: loading its record from Device.ini, the two images sized to it, and
// their hex views.
#include <QByteArray>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/HexDump.h"
#include "app/MainStatusBar.h"
#include "app/Mainfrm.h"
#include "config/Config.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "lang/qt/MessageBox.h"
#include "platform/ExecutablePath.h"
#include "platform/ProgramFolders.h"
#include "platform/FileRead.h"
#include "platform/IniFile.h"
#include "platform/TextCodecs.h"
#include "platform/TextPlaceholder.h"

std::filesystem::path DeviceIniPath() { return ShippedFilesFolder() / "Device.ini"; }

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

namespace {

// The images of another device are sized and erased anew: said where it does not stop the user.
constexpr const char* ImagesClearedNote = "The images were cleared for the %1.";

bool HoldsData(const std::vector<std::uint8_t>& image) {
    return std::any_of(image.begin(), image.end(), [](std::uint8_t byte) { return byte != 0xFF; });
}

}  // namespace

void TMainForm::DeviceNameChosen() {
    if (!MayDropUnsavedRead()) {
        const QSignalBlocker blocker(DeviceName);
        DeviceName->setCurrentIndex(LoadedDeviceIndex);
        return;
    }
    DeviceNameChange();
}

void TMainForm::DeviceNameChange() {
    // DeviceIndex is only ever -1 here, so this skips exactly when nothing is selected; choosing
    // the loaded device again reloads it and erases the images.
    const int index = DeviceName->currentIndex();
    if (index == DeviceParams.DeviceIndex) return;

    // The whole record is read before anything changes, so that a device that cannot be used
    // leaves the loaded device, its record and its images as they are.
    const std::string section = DeviceSectionAt(index);
    const TDeviceParams loaded = LoadDeviceSection(IniFile(DeviceIniPath()), section);
    if (const auto refusal = DeviceRefusal(loaded)) {
        {
            const QSignalBlocker blocker(DeviceName);
            DeviceName->setCurrentIndex(LoadedDeviceIndex);
        }
        ShowTranslated(*refusal);
        return;
    }

    const bool heldData = HoldsData(CodeBuffer) || HoldsData(DataBuffer);
    ResetDeviceParams();
    DeviceParams = loaded;
    DeviceParams.DeviceIndex = -1;
    AllocateImages();
    LoadedDeviceIndex = index;
    // The fuse bits by name, and the guard of fuse writes, follow the device.
    if (const FuseLayoutNotice notice = SelectFuseLayout(FuseBitsPath(), section, DeviceParams.Signature))
        ShowMessage(Translate(notice.Message) + "\n" + notice.Detail);

    StatusBar->SetPanelText(0, DeviceName->itemText(index));
    StatusBar->SetPanelText(1, QString::number(DeviceParams.CodeMemory));
    StatusBar->SetPanelText(2, QString::number(DeviceParams.DataMemory));
    StatusBar->SetPanelText(3, SignatureText(DeviceParams.Signature));

    // Fuse values read from the previous chip mean nothing for this one.
    if (Config) Config->ClearFuseBoxes();

    ClearBuffers(0);
    ShowBuffers();
    ImagesReplaced(false);
    StatusBar->SetNote(heldData ? QString::fromStdString(WithPlaceholder(Translate(ImagesClearedNote),
                                                                         DeviceName->itemText(index).toStdString()))
                                : QString());
}

void TMainForm::FillDeviceList() {
    const std::filesystem::path deviceIni = DeviceIniPath();
    {
        const QSignalBlocker blocker(DeviceName);
        DeviceName->clear();
        // Each entry shows its name as well as it can and keeps the section's bytes, which
        // select the section whatever encoding the file was saved in.
        for (const std::string& section : IniFile(deviceIni).ReadSections())
            DeviceName->addItem(QString::fromStdString(DisplayText(section)), QByteArray::fromStdString(section));
    }
    FitDeviceSelector();
    // A missing Device.ini leaves the list empty; one that cannot be read, or cannot
    // be a Device.ini (a folder, a device, a file of more than 16 MiB), is named.
    const FileReadResult place = CheckFileReadable(deviceIni);
    if (place.Problem != FileReadProblem::None && place.Problem != FileReadProblem::Missing) {
        ShowMessage(deviceIni.string() + ": " + Translate(FileReadProblemText(place.Problem)) +
                    (place.Error != 0 ? std::string(": ") + std::strerror(place.Error) : std::string()));
    }
}

std::string TMainForm::DeviceSectionAt(int index) const {
    if (index < 0 || index >= DeviceName->count()) return {};
    return DeviceName->itemData(index).toByteArray().toStdString();
}

void TMainForm::ClearBuffers(int selector) { ClearImages(selector); }

void TMainForm::ShowBuffers() {
    // One text per view: appending line by line costs about a second on the largest devices.
    Memo->setPlainText(HexView(CodeBuffer, DeviceParams.CodeMemory, CodeAddressDigits));
    DMemo->setPlainText(HexView(DataBuffer, DeviceParams.DataMemory, DataAddressDigits));
}
