// The File menu: the images loaded from and saved to image files (Intel HEX, S-records,
// binary; ELF programs loaded), the same load for a file named on the command line, dropped on
// the window, chosen among the recent files or loaded again.
#include "app/FileDialogs.h"
#include "app/ImageFileWatch.h"
#include "app/MainStatusBar.h"
#include "app/Mainfrm.h"
#include "app/RecentFiles.h"
#include "commands/FuseText.h"
#include "config/Config.h"
#include "device/DeviceParams.h"
#include "device/LockLevels.h"
#include "device/MemoryImages.h"
#include "hexfile/ElfFile.h"
#include "hexfile/ElfReadMessage.h"
#include "hexfile/HexFile.h"
#include "hexfile/HexReadMessage.h"
#include "hexfile/ImageFormat.h"
#include "lang/qt/MessageBox.h"
#include "platform/AsciiCase.h"
#include "platform/TextPlaceholder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* FileSaveError = "File Save Error";
// A file that holds no image of any kind the program reads: the kinds it does read, so that the
// user knows what to give it.
constexpr const char* NotAnImageFileMessage =
    "The file is not an image file that Pelorix reads: Intel HEX, Motorola S-records, AVR ELF "
    "programs, and raw binary files named .bin.";
// Said in the status bar when an ELF program filled the fuse boxes or chose the lock level: the
// values did not come from the user.
constexpr const char* FusesAndLockFromFileMessage =
    "The fuse boxes and the lock level were taken from %1; Program asks before it writes the fuses.";
constexpr const char* FusesFromFileMessage = "The fuse boxes were taken from %1; Program asks before it writes them.";
constexpr const char* LockFromFileMessage = "The lock level was taken from %1.";

// Both dialogs of one kind of file (code, EEPROM) open where the user last chose a file of
// that kind, whether the load or save then worked or not.
void RememberFolder(TMainForm& form, int selector, const std::string& fileName) {
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    if (selector == 1)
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

// Nothing of the file could be read as an image: it is not loaded at all, and the images keep
// what they held. A file that was read in part (a bad checksum, cut short, data beyond the
// device) is loaded, and its message says what is wrong with it.
bool Refused(const HexReadResult& result) { return !result.Opened || (!result.RecordFound && result.CutLine == 0); }

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

bool TMainForm::IsEepromFileName(const std::string& fileName) {
    const std::string name = FileNameOf(fileName);
    return name.size() > 4 && SameIgnoringAsciiCase(name.substr(name.size() - 4), ".eep");
}

void TMainForm::LoadImageFile(const FileDialogSetting& dialog, int selector) {
    const std::string fileName = ChooseFile(*this, dialog, FileDialogMode::Open);
    if (fileName.empty()) return;
    RememberFolder(*this, selector, fileName);
    LoadImageFrom(fileName, selector);
}

bool TMainForm::OpenImageFile(const std::string& fileName, bool eeprom) {
    RememberFolder(*this, eeprom ? 2 : 1, fileName);
    return LoadImageFrom(fileName, eeprom ? 2 : 1);
}

bool TMainForm::LoadImageFrom(const std::string& fileName, int selector) {
    const ImageFormat format = ImageFormatOfFile(fileName);
    if (format == ImageFormat::Elf) return LoadElfProgram(fileName, selector);
    std::vector<std::uint8_t>& image = selector == 1 ? CodeBuffer : DataBuffer;
    // Read into an erased image of the same size, which takes the image's place only when the
    // file is loaded.
    std::vector<std::uint8_t> loaded(image.size(), 0xFF);
    const std::int32_t size = selector == 1 ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    const HexReadResult result = ReadMemoryImageFile(fileName, format, loaded.data(), ImageLength(loaded, size));
    if (Refused(result)) {
        const char* reason = HexReadFailureMessage(result);
        ShowTranslated(reason == NotIntelHexMessage ? NotAnImageFileMessage : reason);
        return false;
    }
    image = std::move(loaded);
    // Whatever the file's faults, the views show what the image now holds: what Program would write.
    ShowBuffers();
    ImageLoaded(fileName, selector == 1 ? ImageFileSet::Code : ImageFileSet::Eeprom);
    const std::string failure = HexReadFailureText(result, [this](const std::string& text) { return Translate(text); });
    if (!failure.empty()) ShowMessage(failure);
    return true;
}

bool TMainForm::LoadElfProgram(const std::string& fileName, int selector) {
    const ElfReadResult elf = ReadElfFile(fileName);
    // A refused program changes nothing: the images keep what they held.
    if (const char* refusal = ElfReadFailureMessage(elf.Problem)) {
        ShowTranslated(refusal);
        return false;
    }
    const ElfContents& contents = elf.Contents;
    // The code load takes the whole program: its EEPROM bytes replace the EEPROM image too.
    const bool code = selector == 1;
    const bool eeprom = !code || !contents.Eeprom.empty();
    // Fuses or a signature alone: Program would only erase the chip. The images stay as they were.
    if (code && contents.Code.empty() && contents.Eeprom.empty()) {
        ShowMessage(fileName + ": " + Translate(NoCodeInFileMessage));
        return false;
    }
    bool fits = true;
    if (code) {
        ClearBuffers(1);
        fits = CopyElfPieces(contents.Code, CodeBuffer.data(), ImageLength(CodeBuffer, DeviceParams.CodeMemory));
    }
    if (eeprom) {
        ClearBuffers(2);
        fits = CopyElfPieces(contents.Eeprom, DataBuffer.data(), ImageLength(DataBuffer, DeviceParams.DataMemory)) &&
               fits;
    }
    ShowBuffers();
    ImageLoaded(fileName, code && eeprom ? ImageFileSet::Both : code ? ImageFileSet::Code : ImageFileSet::Eeprom);
    // Loaded all the same, as a HEX file for another chip would be; the user is told at once
    // rather than by a failed signature check when the chip is programmed.
    if (contents.Signature && ElfSignatureValue(*contents.Signature) != DeviceParams.Signature)
        ShowTranslated(ElfForOtherDeviceMessage);
    if (!fits) ShowTranslated(BeyondDeviceMessage);
    if (!code || !Config) return true;
    // As if typed, with the file named: Program then asks before it writes them.
    const std::string name = FileNameOf(fileName);
    bool fuses = false;
    // A UPDI part's fuse block lies in the file by address; the classic fuses as low, high, ext.
    const std::optional<std::vector<int>> places = FuseFilePlaces(WindowSession.Record, contents.Fuses.size());
    for (std::size_t k = 0; k < contents.Fuses.size(); ++k) {
        const int fuse = places ? (*places)[k] : (k < 3 ? static_cast<int>(k) : -1);
        if (fuse < 0) continue;
        char text[4];
        std::snprintf(text, sizeof text, "%02X", contents.Fuses[k]);
        Config->SetFuseFromFile(fuse, text, name);
        fuses = true;
    }
    bool lock = false;
    if (contents.Lock) {
        const int level = LockLevelOfByte(*contents.Lock);
        if (level >= 0) {
            Config->SelectProtectLevel(level);
            lock = true;
        } else {
            ShowTranslated(LockByteNotALevelMessage);
        }
    }
    // Said where it does not stop the edit, build, program loop: the status bar.
    if (fuses || lock) {
        const char* note = fuses && lock ? FusesAndLockFromFileMessage : fuses ? FusesFromFileMessage : LockFromFileMessage;
        StatusBar->SetNote(QString::fromStdString(WithPlaceholder(Translate(note), name)));
    }
    return true;
}

void TMainForm::SaveImageFile(const FileDialogSetting& dialog, int selector) {
    const std::string fileName = ChooseFile(*this, dialog, FileDialogMode::Save);
    if (fileName.empty()) return;
    RememberFolder(*this, selector, fileName);
    const std::vector<std::uint8_t>& image = selector == 1 ? CodeBuffer : DataBuffer;
    const std::int32_t size = selector == 1 ? DeviceParams.CodeMemory : DeviceParams.DataMemory;
    // The system's reason follows, so that a full disk is told from a folder not the user's.
    if (const HexWriteResult written = WriteMemoryImageFile(fileName, image.data(), ImageLength(image, size));
        !written) {
        ShowMessage(Translate(FileSaveError) + ": " + std::strerror(written.Error));
        return;
    }
    ImageSaved(fileName, selector);
}

void TMainForm::mnCodeLoadClick() { LoadImageFile(OpenDlg, 1); }
void TMainForm::LoadEEPROMData1Click() { LoadImageFile(EpOpenDlg, 2); }
void TMainForm::mnSaveCodeMemClick() { SaveImageFile(SaveCodeDlg, 1); }
void TMainForm::mnSaveDataMemClick() { SaveImageFile(SaveDataDlg, 2); }
