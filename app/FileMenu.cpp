// The File menu: the images loaded from and saved to Intel HEX files.
#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "hexfile/HexFile.h"
#include "hexfile/HexReadMessage.h"
#include "lang/qt/MessageBox.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* FileSaveError = "File Save Error";

// Both dialogs of one kind of file (code, EEPROM) open where the user last chose a file of
// that kind, whether the load or save then worked or not.
void RememberFolder(TMainForm& form, const FileDialogSetting& used, const std::string& fileName) {
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    if (&used == &form.OpenDlg || &used == &form.SaveCodeDlg)
        form.OpenDlg.InitialDir = form.SaveCodeDlg.InitialDir = folder;
    else
        form.EpOpenDlg.InitialDir = form.SaveDataDlg.InitialDir = folder;
}

int ImageLength(const std::vector<std::uint8_t>& image, std::int32_t size) {
    return static_cast<int>(std::min<std::size_t>(image.size(), static_cast<std::size_t>(std::max(size, 0))));
}

}  // namespace

void TMainForm::LoadImageFile(const FileDialogSetting& dialog, int selector, std::vector<std::uint8_t>& image) {
    const std::string fileName = ActiveFileNameChooser()(this, dialog, FileDialogMode::Open);
    if (fileName.empty()) return;
    RememberFolder(*this, dialog, fileName);
    ClearBuffers(selector);
    const std::int32_t size = selector == 1 ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    const HexReadResult result = ReadHexFile(fileName, image.data(), ImageLength(image, size));
    // Whatever the outcome, the views show what the image now holds: what Program would write.
    ShowBuffers();
    if (const char* message = HexReadFailureMessage(result)) ShowTranslated(message);
}

void TMainForm::SaveImageFile(const FileDialogSetting& dialog, const std::vector<std::uint8_t>& image) {
    const std::string fileName = ActiveFileNameChooser()(this, dialog, FileDialogMode::Save);
    if (fileName.empty()) return;
    RememberFolder(*this, dialog, fileName);
    const std::int32_t size = &image == &CodeBuffer ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    // The system's reason follows, so that a full disk is told from a folder not the user's.
    if (const HexWriteResult written = WriteHexFile(fileName, image.data(), ImageLength(image, size)); !written)
        ShowMessage(Translate(FileSaveError) + ": " + std::strerror(written.Error));
}

void TMainForm::mnCodeLoadClick() { LoadImageFile(OpenDlg, 1, CodeBuffer); }
void TMainForm::LoadEEPROMData1Click() { LoadImageFile(EpOpenDlg, 2, DataBuffer); }
void TMainForm::mnSaveCodeMemClick() { SaveImageFile(SaveCodeDlg, CodeBuffer); }
void TMainForm::mnSaveDataMemClick() { SaveImageFile(SaveDataDlg, DataBuffer); }
