// The File menu: the images loaded from and saved to image files (Intel HEX, S-records,
// binary; ELF programs loaded).
#include "app/FileDialogs.h"
#include "app/Mainfrm.h"
#include "config/Config.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "hexfile/ElfFile.h"
#include "hexfile/ElfReadMessage.h"
#include "hexfile/HexFile.h"
#include "hexfile/HexReadMessage.h"
#include "hexfile/ImageFormat.h"
#include "lang/qt/MessageBox.h"
#include "device/LockLevels.h"

#include <algorithm>
#include <cstdio>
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

// The dialog's settings as it opens: in the folder DialogStartFolder gives. The settings keep
// the folder last chosen, empty until one is, so that the home folder is never saved as if chosen.
std::string ChooseFile(TMainForm& form, const FileDialogSetting& dialog, FileDialogMode mode) {
    FileDialogSetting opened = dialog;
    opened.InitialDir = DialogStartFolder(dialog);
    return ActiveFileNameChooser()(&form, opened, mode);
}

int ImageLength(const std::vector<std::uint8_t>& image, std::int32_t size) {
    return static_cast<int>(std::min<std::size_t>(image.size(), static_cast<std::size_t>(std::max(size, 0))));
}

}  // namespace

void TMainForm::LoadImageFile(const FileDialogSetting& dialog, int selector, std::vector<std::uint8_t>& image) {
    const std::string fileName = ChooseFile(*this, dialog, FileDialogMode::Open);
    if (fileName.empty()) return;
    RememberFolder(*this, dialog, fileName);
    const ImageFormat format = ImageFormatOfFile(fileName);
    if (format == ImageFormat::Elf) {
        LoadElfProgram(fileName, selector);
        return;
    }
    ClearBuffers(selector);
    const std::int32_t size = selector == 1 ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    const HexReadResult result = ReadMemoryImageFile(fileName, format, image.data(), ImageLength(image, size));
    // Whatever the outcome, the views show what the image now holds: what Program would write.
    ShowBuffers();
    const std::string failure = HexReadFailureText(result, [this](const std::string& text) { return Translate(text); });
    if (!failure.empty()) ShowMessage(failure);
}

void TMainForm::LoadElfProgram(const std::string& fileName, int selector) {
    const ElfReadResult elf = ReadElfFile(fileName);
    const ElfContents& contents = elf.Contents;
    // The code load takes the whole program: its EEPROM bytes replace the EEPROM image too.
    const bool code = selector == 1;
    const bool eeprom = !code || !contents.Eeprom.empty();
    // Fuses or a signature alone: Program would only erase the chip. The images stay as they were.
    if (code && elf.Ok() && contents.Code.empty() && contents.Eeprom.empty()) {
        ShowMessage(fileName + ": " + Translate(NoCodeInFileMessage));
        return;
    }
    if (code) ClearBuffers(1);
    if (eeprom) ClearBuffers(2);
    bool fits = true;
    if (code) fits = CopyElfPieces(contents.Code, CodeBuffer.data(), ImageLength(CodeBuffer, DeviceParams.CodeMemory));
    if (eeprom)
        fits = CopyElfPieces(contents.Eeprom, DataBuffer.data(), ImageLength(DataBuffer, DeviceParams.DataMemory)) &&
               fits;
    ShowBuffers();
    if (const char* refusal = ElfReadFailureMessage(elf.Problem)) {
        ShowTranslated(refusal);
        return;
    }
    // Loaded all the same, as a HEX file for another chip would be; the user is told at once
    // rather than by a failed signature check when the chip is programmed.
    if (contents.Signature && ElfSignatureValue(*contents.Signature) != DeviceParams.Signature)
        ShowTranslated(ElfForOtherDeviceMessage);
    if (!fits) ShowTranslated(BeyondDeviceMessage);
    if (!code || !Config) return;
    // As if typed: Program then asks before it writes them.
    for (std::size_t fuse = 0; fuse < contents.Fuses.size() && fuse < 3; ++fuse) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", contents.Fuses[fuse]);
        Config->SetFuseFromFile(static_cast<int>(fuse), text);
    }
    if (contents.Lock) {
        const int level = LockLevelOfByte(*contents.Lock);
        if (level >= 0)
            Config->SelectProtectLevel(level);
        else
            ShowTranslated(LockByteNotALevelMessage);
    }
}

void TMainForm::SaveImageFile(const FileDialogSetting& dialog, const std::vector<std::uint8_t>& image) {
    const std::string fileName = ChooseFile(*this, dialog, FileDialogMode::Save);
    if (fileName.empty()) return;
    RememberFolder(*this, dialog, fileName);
    const std::int32_t size = &image == &CodeBuffer ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    // The system's reason follows, so that a full disk is told from a folder not the user's.
    if (const HexWriteResult written = WriteMemoryImageFile(fileName, image.data(), ImageLength(image, size)); !written)
        ShowMessage(Translate(FileSaveError) + ": " + std::strerror(written.Error));
}

void TMainForm::mnCodeLoadClick() { LoadImageFile(OpenDlg, 1, CodeBuffer); }
void TMainForm::LoadEEPROMData1Click() { LoadImageFile(EpOpenDlg, 2, DataBuffer); }
void TMainForm::mnSaveCodeMemClick() { SaveImageFile(SaveCodeDlg, CodeBuffer); }
void TMainForm::mnSaveDataMemClick() { SaveImageFile(SaveDataDlg, DataBuffer); }
