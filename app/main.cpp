// Pelorix: an in-circuit programmer for AVR microcontrollers over a serial port's control lines.
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "app/NoDisplayGuard.h"
#include "app/ProgramForms.h"
#include "app/QtArguments.h"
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
    // Help and version need no window, and so no display.
    if (const std::optional<std::string> answer = AnswerWithoutWindow(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    QtArguments qtArguments(argc, argv);
    std::optional<NoDisplayGuard> noDisplay(std::in_place);
    GuardedApplication application(qtArguments.Count(), qtArguments.Values());
    noDisplay.reset();
    SetApplicationTitle();
    // From here a termination signal is taken: while the program starts it ends the start (an
    // open message box included), then it closes the window.
    CloseOnTerminationSignal closeOnSignal;
    // The application object has taken Qt's own arguments out of argv; the rest are ours.
    const WindowArguments arguments = ParseWindowArguments(qtArguments.Ours());
    try {
        ProgramForms forms = CreateProgramForms();
        if (!closeOnSignal.StartEnded()) ApplyWindowArguments(arguments, *forms.Main);
        if (!closeOnSignal.StartEnded()) {
            forms.Main->show();
            closeOnSignal.Close(*forms.Main);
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
