// Pelorix: an in-circuit programmer for AVR microcontrollers over a serial port's control lines.
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "config/Config.h"

namespace {

// Both forms live from here to the end of the message loop; at the end the main window's
// destroy handler saves the device and port, and the dialog's destructor saves the options.
int RunProgram(GuardedApplication& application) {
    auto* mainForm = new TMainForm;
    MainForm = mainForm;
    try {
        mainForm->FormCreate();
    } catch (...) {
        // As for any handler: shown, and the program goes on with what was set up.
        ShowCurrentException();
    }
    auto* configForm = new TConfigForm(mainForm->Lang, *mainForm, mainForm);
    mainForm->Config = configForm;
    mainForm->show();
    application.exec();

    mainForm->FormDestroy();
    // The dialog goes first: it keeps references to the main window's Lang and host.
    mainForm->Config = nullptr;
    delete configForm;
    delete mainForm;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    GuardedApplication application(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Pelorix"));
    GuardedApplication::setApplicationDisplayName(QStringLiteral("Pelorix"));
    try {
        return RunProgram(application);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Pelorix"), QString::fromUtf8(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Pelorix"), QString());
    }
    return 0;
}
