// The Help menu: the user guide (the README, installed beside the package's other documents)
// and what the program is.
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "ProgramVersion.h"
#include "app/Mainfrm.h"
#include "app/UrlOpener.h"
#include "lang/qt/MessageBox.h"
#include "platform/ExecutablePath.h"
#include "platform/ProgramFolders.h"
#include "platform/TextPlaceholder.h"

namespace {

constexpr const char* UserGuideMissingMessage = "The user guide is not installed: %1";
constexpr const char* UserGuideNotOpenedMessage = "No program of the desktop could open the user guide: %1";
constexpr const char* AboutSummary = "An in-circuit programmer for AVR microcontrollers.";
constexpr const char* AboutLicence = "Released under the MIT licence.";
constexpr const char* Copyright = "Copyright (c) 2026-2027 the Pelorix developers";

}  // namespace

std::filesystem::path UserGuidePath() {
    const std::filesystem::path shipped = ShippedFilesFolder();
    // Installed, the shipped files lie in <prefix>/share/pelorix, the documents in
    // <prefix>/share/doc/pelorix; a program run from its build folder has the README beside it.
    if (shipped != ExecutableDirectory()) return shipped.parent_path() / "doc" / "pelorix" / "README.md";
    return ExecutableDirectory() / "README.md";
}

void TMainForm::mnUserGuideClick() {
    const std::filesystem::path guide = UserGuidePath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(guide, error)) {
        ShowMessage(WithPlaceholder(Translate(UserGuideMissingMessage), guide.string()));
        return;
    }
    if (!ActiveUrlOpener()(QUrl::fromLocalFile(QString::fromStdString(guide.string()))))
        ShowMessage(WithPlaceholder(Translate(UserGuideNotOpenedMessage), guide.string()));
}

void TMainForm::mnAboutClick() {
    ShowMessage(std::string("Pelorix ") + ProgramVersion + "\n" + Translate(AboutSummary) + "\n\n" +
                Translate(AboutLicence) + "\n" + Copyright);
}
