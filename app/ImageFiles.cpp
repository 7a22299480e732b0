// The files the images hold: named in the title and the status bar, watched for a new build,
// loaded again by File > Reload, listed in File > Recent Files, dropped on the window.
#include <QAction>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "app/GuardedApplication.h"
#include "app/ImageFileWatch.h"
#include "app/MainStatusBar.h"
#include "app/Mainfrm.h"
#include "app/RecentFiles.h"
#include "device/MemoryImages.h"
#include "lang/qt/MessageBox.h"
#include "platform/IniFile.h"
#include "platform/TextPlaceholder.h"

namespace {

constexpr const char* ChangedOnDiskQuestion = "%1 has changed on disk. Load it again?";
constexpr const char* UnsavedReadQuestion =
    "The images hold what was read from the chip, and no file keeps it. Choosing another device "
    "clears them. Choose it all the same?";
constexpr const char* WindowGeometryKey = "WindowGeometry";
constexpr const char* MainSettingSection = "MainSetting";

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The one local file a drag brings, or "".
std::string DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    const QString file = url.toLocalFile();
    return QFileInfo(file).isFile() ? file.toStdString() : std::string();
}

}  // namespace

std::string TMainForm::ImageFile(int selector) const {
    return selector == 1 || selector == 2 ? ImageFiles[static_cast<std::size_t>(selector - 1)] : std::string();
}

void TMainForm::ImageLoaded(const std::string& fileName, ImageFileSet set) {
    const std::string file = std::filesystem::absolute(fileName).lexically_normal().string();
    const bool code = set != ImageFileSet::Eeprom;
    const bool eeprom = set != ImageFileSet::Code;
    if (code) {
        ImageFiles[0] = LastLoaded[0] = file;
        ReadNotSaved[0] = false;
    }
    if (eeprom) {
        ImageFiles[1] = LastLoaded[1] = file;
        ReadNotSaved[1] = false;
    }
    Recent->Add({file, !code});
    ShowImageFiles();
}

void TMainForm::ImageSaved(const std::string& fileName, int selector) {
    const std::string file = std::filesystem::absolute(fileName).lexically_normal().string();
    const std::size_t index = static_cast<std::size_t>(selector - 1);
    ImageFiles[index] = file;
    ReadNotSaved[index] = false;
    Recent->Add({file, selector == 2});
    ShowImageFiles();
}

void TMainForm::ImagesReplaced(bool readNotSaved) {
    ImageFiles = {};
    ReadNotSaved = {readNotSaved, readNotSaved};
    ShowImageFiles();
}

void TMainForm::ShowImageFiles() {
    // The title names the files, the status bar gives them whole.
    QStringList names;
    QStringList paths;
    for (std::size_t i = 0; i < ImageFiles.size(); ++i) {
        if (ImageFiles[i].empty() || (i == 1 && ImageFiles[1] == ImageFiles[0])) continue;
        names << QString::fromStdString(NameOf(ImageFiles[i]));
        paths << QString::fromStdString(ImageFiles[i]);
    }
    setWindowTitle(names.isEmpty() ? Caption : names.join(QStringLiteral(", ")) + QStringLiteral(" - ") + Caption);
    StatusBar->SetFiles(paths.join(QStringLiteral(", ")));
    mnReload->setEnabled(!LastLoaded[0].empty() || !LastLoaded[1].empty());
    if (Watch) Watch->Watch({ImageFiles[0], ImageFiles[1]});
    FillRecentMenu();
}

void TMainForm::FillRecentMenu() {
    // An entry may be the one whose trigger is being handled: it goes once that has returned.
    for (QAction* entry : mnRecent->actions()) {
        mnRecent->removeAction(entry);
        entry->deleteLater();
    }
    const std::vector<RecentFile>& files = Recent->Files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const RecentFile file = files[i];
        QString text = QString::fromStdString(file.Path);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (file.Eeprom) text += QStringLiteral(" (EEPROM)");
        QAction* action = mnRecent->addAction(QStringLiteral("&%1 ").arg(i + 1) + text);
        action->setObjectName(QStringLiteral("mnRecent%1").arg(i + 1));
        connect(action, &QAction::triggered, this, [this, file] {
            try {
                // A file that has gone since leaves the list once its load has said so.
                if (!OpenImageFile(file.Path, file.Eeprom) && !QFileInfo::exists(QString::fromStdString(file.Path))) {
                    Recent->Remove(file);
                    FillRecentMenu();
                }
            } catch (...) {
                ShowCurrentException();
            }
        });
    }
    mnRecent->setEnabled(!files.empty());
}

void TMainForm::mnReloadClick() {
    const std::array<std::string, 2> files = LastLoaded;
    if (!files[0].empty()) LoadImageFrom(files[0], 1);
    // An ELF program loaded as code filled the EEPROM image too, and did so again.
    if (!files[1].empty() && files[1] != files[0]) LoadImageFrom(files[1], 2);
}

void TMainForm::OfferReload(const std::string& fileName) {
    // Asked only about a file the images still hold, and never in the middle of a command.
    if (RunningCommand || (ImageFiles[0] != fileName && ImageFiles[1] != fileName)) return;
    if (!AskQuestion(WithPlaceholder(Translate(ChangedOnDiskQuestion), NameOf(fileName)))) return;
    LoadImageFrom(fileName, ImageFiles[0] == fileName ? 1 : 2);
}

bool TMainForm::MayDropUnsavedRead() {
    if (!ReadNotSaved[0] && !ReadNotSaved[1]) return true;
    return AskQuestion(Translate(UnsavedReadQuestion));
}

void TMainForm::LoadDesktopSettings(const IniFile& settings) {
    const std::string geometry = settings.ReadString(MainSettingSection, WindowGeometryKey, "");
    if (!geometry.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
        // Never narrower than the selectors of this start need.
        PlaceProgress();
        KeepProgressInside();
    }
    Recent->Load(settings);
    FillRecentMenu();
}

void TMainForm::SaveDesktopSettings(IniFile& settings) const {
    settings.WriteString(MainSettingSection, WindowGeometryKey, saveGeometry().toBase64().toStdString());
    Recent->Save(settings);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedFile(event->mimeData()).empty() && !RunningCommand && CommandsEnabled)
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const std::string file = DraggedFile(event->mimeData());
    if (file.empty() || RunningCommand || !CommandsEnabled) return;
    event->acceptProposedAction();
    const QPoint onEeprom = DMemo->mapFrom(this, event->position().toPoint());
    const bool eeprom = DMemo->rect().contains(onEeprom) || IsEepromFileName(file);
    try {
        OpenImageFile(file, eeprom);
    } catch (...) {
        ShowCurrentException();
    }
}
