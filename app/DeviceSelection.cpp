// The device list and the selected device: the catalogue of the device files, the selected
// device's record from it, the two images sized to it, and their hex views.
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
#include "device/ClassicParams.h"
#include "device/DeviceFiles.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "lang/qt/MessageBox.h"
#include "platform/TextCodecs.h"
#include "platform/TextPlaceholder.h"

std::filesystem::path DeviceIniPath() { return ShippedDeviceFile(); }

namespace {

// As "%06X" prints a signed field: the 32-bit pattern in upper-case hexadecimal, at least six
// digits.
QString SignatureText(std::int32_t signature) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(static_cast<std::uint32_t>(signature)));
    return QString::fromLatin1(text);
}

// A message box of problems stays readable: the first ones, and how many more.
constexpr std::size_t ProblemsShown = 20;
constexpr const char* MoreDeviceFileProblemsMessage = "More problems in the device files";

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

    // The list is made of the catalogue's devices, so the entry's device is there; the record is
    // complete before anything changes, so that a device that cannot be used leaves the loaded
    // device, its record and its images as they are.
    const std::string section = DeviceSectionAt(index);
    const CatalogueDevice* device = Catalogue.Find(section);
    if (!device) return;
    const std::optional<std::string> refusal = device->Refusal;
    if (refusal) {
        {
            const QSignalBlocker blocker(DeviceName);
            DeviceName->setCurrentIndex(LoadedDeviceIndex);
        }
        ShowTranslated(*refusal);
        return;
    }

    const bool heldData = HoldsData(CodeBuffer) || HoldsData(DataBuffer);
    ResetDeviceParams();
    DeviceParams = ClassicParamsOf(device->Record);
    DeviceParams.DeviceIndex = -1;
    AllocateImages();
    LoadedDeviceIndex = index;
    // The programmer is opened again for the device: a UPDI part's programmer holds its record,
    // and the simulated programmers' chips are the device's.
    WindowSession.Record = &device->Record;
    RouteSerialLine();
    // The fuse bits by name, and the guard of fuse writes, follow the device.
    if (const FuseLayoutNotice notice = SelectFuseLayout(device->FuseBitsChoice()))
        ShowMessage(Translate(notice.Message) + "\n" + notice.Detail);

    StatusBar->SetPanelText(0, DeviceName->itemText(index));
    StatusBar->SetPanelText(1, QString::number(DeviceParams.CodeMemory));
    StatusBar->SetPanelText(2, QString::number(DeviceParams.DataMemory));
    StatusBar->SetPanelText(3, SignatureText(DeviceParams.Signature));
    // The selector names the file the loaded device came from.
    DeviceName->setToolTip(DeviceName->itemData(index, Qt::ToolTipRole).toString());

    // Fuse values read from the previous chip mean nothing for this one.
    if (Config) Config->ClearFuseBoxes();

    ClearBuffers(0);
    ShowBuffers();
    ImagesReplaced(false);
    StatusBar->SetNote(heldData ? QString::fromStdString(WithPlaceholder(Translate(ImagesClearedNote),
                                                                         DeviceName->itemText(index).toStdString()))
                                : QString());
}

void TMainForm::FillDeviceList() { ShowDeviceList(LoadDeviceCatalogue(DeviceFilePlacesOfThisSystem(DeviceFileInUse))); }

void TMainForm::ShowDeviceList(DeviceCatalogue devices) {
    // The records of the old catalogue go with it: the session holds none of them meanwhile.
    WindowSession.Record = nullptr;
    Catalogue = std::move(devices);
    {
        const QSignalBlocker blocker(DeviceName);
        DeviceName->clear();
        // Each entry shows its name as well as it can and keeps the section's bytes, which
        // select the section whatever encoding the file was saved in; its tool tip names the
        // file it came from.
        for (const CatalogueDevice& device : Catalogue.Devices()) {
            const std::string& name = device.Record.Name;
            DeviceName->addItem(QString::fromStdString(DisplayText(name)), QByteArray::fromStdString(name));
            DeviceName->setItemData(DeviceName->count() - 1,
                                    QString::fromStdString(DisplayText(device.Record.SourceFile)),
                                    Qt::ToolTipRole);
        }
    }
    FitDeviceSelector();
    // A missing device file leaves the list empty; one that cannot be read, or cannot be a
    // device file (a folder, a device, a file of more than 16 MiB), is named, and so is what is
    // wrong in the files added to it.
    std::vector<std::string> lines;
    for (const DeviceFileProblem& problem : Catalogue.Problems()) {
        if (&problem == Catalogue.BaseFileProblem() && problem.Read == FileReadProblem::Missing) continue;
        lines.push_back(DeviceFileProblemText(problem, [this](const std::string& english) { return Translate(english); }));
    }
    if (lines.empty()) return;
    std::string text;
    for (std::size_t k = 0; k < lines.size() && k < ProblemsShown; ++k) text += (k == 0 ? "" : "\n") + lines[k];
    if (lines.size() > ProblemsShown)
        text += "\n" + Translate(MoreDeviceFileProblemsMessage) + ": " + std::to_string(lines.size() - ProblemsShown);
    ShowMessage(text);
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
