#pragma once
// The File menu's file dialogs. The form keeps each dialog's settings (filter in
// "description|pattern" pairs, default extension) as they stand, because the language file
// translates the filters in that notation; a Qt dialog is built from them when one is shown.
// Tests install their own chooser, so that no test waits on a modal dialog.
#include <QString>
#include <functional>
#include <string>

#include "lang/qt/QtFormComponents.h"

class QFileDialog;
class QWidget;

// Folder: an existing folder is chosen (the setting's filter is not used).
enum class FileDialogMode { Open, Save, Folder };

// Returns the chosen file (or folder) name, or an empty text when the user cancelled.
using FileNameChooser =
    std::function<std::string(QWidget* parent, const FileDialogSetting& setting, FileDialogMode mode)>;

// The chooser the main window uses (a QFileDialog unless a test installed another).
FileNameChooser& ActiveFileNameChooser();
std::string ChooseFileWithQt(QWidget* parent, const FileDialogSetting& setting, FileDialogMode mode);
// The dialog as ChooseFileWithQt shows it: its filter, kind, folder and size.
void PrepareFileDialog(QFileDialog& dialog, const FileDialogSetting& setting, FileDialogMode mode);

// The folder a dialog opens in: where a file of its kind was last chosen (setting.InitialDir),
// or the user's home folder when none was, or that folder is gone. A program started from a
// menu has a working folder that means nothing to its user.
std::string DialogStartFolder(const FileDialogSetting& setting);

// "Images|*.hex;*.eep|..." in Qt's notation: "Images (*.hex *.eep);;...". Patterns separated by
// ";" become blank-separated; a description that already ends in its patterns in parentheses
// ("Intel Hex File(*.hex)|*.hex") is kept as it is, with blanks between its patterns where it has
// ";" ("Program Files(*.hex;*.elf)" shows as "Program Files(*.hex *.elf)"); a description
// without a pattern is kept.
QString QtNameFilters(const std::string& pairs);
