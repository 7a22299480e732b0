#include "app/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

// True when description ends in "(patterns)", blanks inside the parenthesis aside.
bool EndsInPatterns(const QString& description, const QString& patterns) {
    const QString text = description.trimmed();
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (!text.endsWith(QLatin1Char(')')) || open < 0) return false;
    return text.mid(open + 1, text.size() - open - 2).simplified() == patterns;
}

}  // namespace

QString QtNameFilters(const std::string& pairs) {
    const QStringList parts = QString::fromStdString(pairs).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (i + 1 >= parts.size()) {
            if (!description.isEmpty()) filters << description;
            break;
        }
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns = patterns.simplified();
        // Qt takes the patterns from the last parenthesis at the end of each filter, and shows
        // the filter as it stands: a description that already ends in its patterns, as
        // "Intel Hex File(*.hex)" does, is shown once and not as "(*.hex) (*.hex)".
        if (EndsInPatterns(description, patterns))
            filters << description.trimmed();
        else
            filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

std::string DialogStartFolder(const FileDialogSetting& setting) {
    if (!setting.InitialDir.empty() && QFileInfo(QString::fromStdString(setting.InitialDir)).isDir())
        return setting.InitialDir;
    return QDir::homePath().toStdString();
}

std::string ChooseFileWithQt(QWidget* parent, const FileDialogSetting& setting, FileDialogMode mode) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QString::fromStdString(setting.Name));
    if (mode != FileDialogMode::Folder) {
        dialog.setNameFilter(QtNameFilters(setting.Filter));
        dialog.setDefaultSuffix(QString::fromStdString(setting.DefaultExt));
    }
    if (!setting.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(setting.InitialDir));
    if (mode == FileDialogMode::Folder) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else if (mode == FileDialogMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

FileNameChooser& ActiveFileNameChooser() {
    static FileNameChooser chooser = ChooseFileWithQt;
    return chooser;
}
