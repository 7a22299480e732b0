#include "lang/qt/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "lang/qt/MessageBoxTitle.h"

namespace {

// The application's title, the caption of every message box.
constexpr const char* ApplicationTitle = "Pelorix";

MessageBoxSink* InstalledSink = nullptr;
bool Ending = false;

}  // namespace

void ShowMessage(const std::string& text)
{
    if (Ending)
        return;
    if (InstalledSink) {
        InstalledSink->Show(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ApplicationTitle),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    FitMessageBoxToTitle(box);
    box.exec();
}

void SetMessageBoxSink(MessageBoxSink* sink)
{
    InstalledSink = sink;
}

void EndMessageBoxes()
{
    Ending = true;
}

bool AskQuestion(const std::string& text)
{
    if (Ending)
        return false;
    if (InstalledSink)
        return InstalledSink->Ask(text);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Enter, or a box closed by Esc, must never write what the user did not mean to.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    FitMessageBoxToTitle(box);
    return box.exec() == QMessageBox::Yes;
}
