// The File menu: the images loaded from and saved to Intel HEX files.
#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "hexfile/HexFile.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* FileOpenError = "File Open Error";
constexpr const char* FileSaveError = "File Save Error";
// Data past the device's memory cannot be programmed, so such a file is not a good image of
// the chip; a load that silently dropped part of a firmware would be a failure passed off as
// a success.
constexpr const char* FileBeyondDevice =
    "The file holds data beyond the end of the device's memory; that data was not loaded.";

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
    if (result.Ok()) {
        ShowBuffers();
        return;
    }
    if (result.Opened && result.BeyondImage) {
        // What fits was loaded and is shown, so the user sees what the image now holds.
        ShowBuffers();
        ShowTranslated(FileBeyondDevice);
        return;
    }
    // The image holds what was erased and read; the views keep the earlier contents.
    ShowTranslated(FileOpenError);
}

void TMainForm::SaveImageFile(const FileDialogSetting& dialog, const std::vector<std::uint8_t>& image) {
    const std::string fileName = ActiveFileNameChooser()(this, dialog, FileDialogMode::Save);
    if (fileName.empty()) return;
    RememberFolder(*this, dialog, fileName);
    const std::int32_t size = &image == &CodeBuffer ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    if (!WriteHexFile(fileName, image.data(), ImageLength(image, size))) ShowTranslated(FileSaveError);
}

void TMainForm::mnCodeLoadClick() { LoadImageFile(OpenDlg, 1, CodeBuffer); }
void TMainForm::LoadEEPROMData1Click() { LoadImageFile(EpOpenDlg, 2, DataBuffer); }
void TMainForm::mnSaveCodeMemClick() { SaveImageFile(SaveCodeDlg, CodeBuffer); }
void TMainForm::mnSaveDataMemClick() { SaveImageFile(SaveDataDlg, DataBuffer); }
