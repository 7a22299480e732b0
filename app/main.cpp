// Pelorix: an in-circuit programmer for AVR microcontrollers over a serial port's control lines.
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "app/ProgramForms.h"
#include "app/TerminationSignal.h"
#include "app/WindowArguments.h"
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
    HoldTerminationSignals();
    GuardedApplication application(argc, argv);
    SetApplicationTitle();
    // The application object has taken Qt's own arguments out of argv; the rest are ours.
    const WindowArguments arguments = ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
    try {
        ProgramForms forms = CreateProgramForms();
        ApplyWindowArguments(arguments, *forms.Main);
        forms.Main->show();
        {
            const CloseOnTerminationSignal closeOnSignal(*forms.Main);
            GuardedApplication::exec();
        }
        DestroyProgramForms(forms);
    } catch (const std::exception& error) {
        ShowFatalError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowFatalError(QString());
    }
    return 0;
}
