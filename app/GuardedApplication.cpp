#include "app/GuardedApplication.h"

#include "app/Mainfrm.h"
#include "lang/qt/MessageBox.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void SetApplicationTitle() { QCoreApplication::setApplicationName(QStringLiteral("Pelorix")); }

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    } catch (...) {
        ShowMessage(MainForm ? MainForm->Translate(UnexpectedErrorText) : std::string(UnexpectedErrorText));
    }
}
