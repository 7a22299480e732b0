#include "lang/qt/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "lang/qt/MessageBoxTitle.h"

namespace {

// The application's title, the caption of every message box.
constexpr const char* ApplicationTitle = "Pelorix";

MessageBoxSink* InstalledSink = nullptr;

}  // namespace

void ShowMessage(const std::string& text)
{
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
