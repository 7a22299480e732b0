// Pelorix: an in-circuit programmer for AVR microcontrollers over a serial port's control lines.
#include <QMessageBox>
#include <exception>

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "app/ProgramForms.h"

int main(int argc, char** argv) {
    GuardedApplication application(argc, argv);
    SetApplicationTitle();
    try {
        ProgramForms forms = CreateProgramForms();
        forms.Main->show();
        GuardedApplication::exec();
        DestroyProgramForms(forms);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Pelorix"), QString::fromUtf8(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Pelorix"), QString());
    }
    return 0;
}
