#include "app/GuardedApplication.h"

#include <QIcon>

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

void SetApplicationTitle() {
    QCoreApplication::setApplicationName(QStringLiteral("Pelorix"));
    QGuiApplication::setDesktopFileName(QLatin1String(DesktopEntryName));
    // The installed theme's icon where there is one, else the program's own copy of it.
    Q_INIT_RESOURCE(icons);
    QApplication::setWindowIcon(QIcon::fromTheme(QLatin1String(DesktopEntryName),
                                                 QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(DesktopEntryName)))));
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    } catch (...) {
        ShowMessage(MainForm ? MainForm->Translate(UnexpectedErrorText) : std::string(UnexpectedErrorText));
    }
}
