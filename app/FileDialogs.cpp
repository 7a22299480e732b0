#include "app/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

namespace {

// The patterns description ends in, "(...)", as Qt reads them (separated by blanks); "" when it
// ends in none.
QString PatternsAtEnd(const QString& description) {
    const QString text = description.trimmed();
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (!text.endsWith(QLatin1Char(')')) || open < 0) return {};
    QString patterns = text.mid(open + 1, text.size() - open - 2);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return patterns.simplified();
}

// The first column of a list of files shows whole names such as "firmware-2027-01-03.hex".
constexpr int NameColumnWidth = 320;
constexpr QSize DialogSize(780, 500);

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
        // Qt takes the patterns from the last parenthesis at the end of each filter, separated
        // by blanks, and shows the filter as it stands: a description that already ends in its
        // patterns, as "Intel Hex File(*.hex)" does, is shown once and not as "(*.hex) (*.hex)";
        // where they are separated by ";" there, they are given with blanks for Qt to read.
        if (!patterns.isEmpty() && PatternsAtEnd(description) == patterns) {
            const QString text = description.trimmed();
            const qsizetype open = text.lastIndexOf(QLatin1Char('('));
            const QString inside = text.mid(open + 1, text.size() - open - 2);
            filters << (inside.contains(QLatin1Char(';')) ? text.left(open + 1) + patterns + QLatin1Char(')') : text);
        } else {
            filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
    }
    return filters.join(QStringLiteral(";;"));
}

std::string DialogStartFolder(const FileDialogSetting& setting) {
    if (!setting.InitialDir.empty() && QFileInfo(QString::fromStdString(setting.InitialDir)).isDir())
        return setting.InitialDir;
    return QDir::homePath().toStdString();
}

void PrepareFileDialog(QFileDialog& dialog, const FileDialogSetting& setting, FileDialogMode mode) {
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
    // Qt's own dialog (where the desktop gives none of its own) opens wide enough for its
    // columns: the name whole, the size, the kind and the date beside it.
    dialog.resize(dialog.size().expandedTo(DialogSize));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        list->header()->setMinimumSectionSize(60);
        list->header()->resizeSection(0, NameColumnWidth);
    }
}

std::string ChooseFileWithQt(QWidget* parent, const FileDialogSetting& setting, FileDialogMode mode) {
    QFileDialog dialog(parent);
    PrepareFileDialog(dialog, setting, mode);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

FileNameChooser& ActiveFileNameChooser() {
    static FileNameChooser chooser = ChooseFileWithQt;
    return chooser;
}
