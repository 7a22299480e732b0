// Pelorix: an in-circuit programmer for AVR microcontrollers over a serial port's control lines.
#include <QMessageBox>
#include <exception>

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "app/ProgramForms.h"
#include "lang/qt/MessageBoxTitle.h"

namespace {

// The program could not start or end its windows; there is no language file to ask.
void ShowFatalError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pelorix"), text, QMessageBox::Ok);
    FitMessageBoxToTitle(box);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    GuardedApplication application(argc, argv);
    SetApplicationTitle();
    try {
        ProgramForms forms = CreateProgramForms();
        forms.Main->show();
        GuardedApplication::exec();
        DestroyProgramForms(forms);
    } catch (const std::exception& error) {
        ShowFatalError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowFatalError(QString());
    }
    return 0;
}
