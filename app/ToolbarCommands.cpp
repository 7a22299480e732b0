// The toolbar commands: each runs its sequence over this window as the programmer host, then
// redraws the views if the images changed and shows the one message of the outcome.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QProgressBar>
#include <QToolButton>
#include <utility>

#include "app/ImageFileWatch.h"
#include "app/MainStatusBar.h"
#include "app/Mainfrm.h"
#include "chip/ChipAccess.h"
#include "chip/OpenProgrammer.h"
#include "commands/DeviceDetection.h"
#include "commands/OutcomeText.h"
#include "lang/qt/MessageBox.h"
#include "platform/Clock.h"

namespace {

// Esc on a command that writes to the chip: a stray key must not leave a half-written chip. The
// question may come before anything was written, so it says what a stop may do, not what is going on.
constexpr const char* StopWritingQuestion =
    "The command is programming or erasing the chip: a stop in the middle of a write leaves the chip partly "
    "written. Stop it?";

// Where a "Signature Error" sends the user: the detection selects the chip's device.
constexpr const char* DetectDevicePointerMessage = "Tool > Detect Device finds the device of the chip";

// An open menu, popup or dialog is what Esc closes; the command goes on. A shortcut can still
// fire when the key is not taken by the popup (a greyed menu), so this is checked here.
bool SomethingOpenTakesEsc() {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return true;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QDialog*>(window)) return true;
    return false;
}

}  // namespace

TMainForm::CommandRun TMainForm::RunCommand(const std::function<CommandOutcome(ProgrammerHost&)>& command,
                                           CommandWrites access, Telling telling) {
    // The window is disabled while the target is in programming mode, so a second command
    // cannot normally start; this also covers the moments between two steps.
    if (RunningCommand) return {};
    // A programmer that cannot reach the device is said before anything is tried.
    if (const std::optional<std::string> mismatch = ProgrammerMismatch(SelectedProgrammerKind(), WindowSession.Record)) {
        ShowTranslated(*mismatch);
        return {};
    }
    RunningCommand = true;
    RunningAccess = access;
    // What the line showed for an earlier command must not explain this one's failure.
    ForgetLastCommand();
    StopAsked = false;
    SetStopUsable(true);
    StatusBar->SetNote(QString());
    Progress.Clear();
    ShowProgress();
    const std::int64_t started = ProgramClock().NowMicroseconds();
    // The stop request ends with its command.
    auto endCommand = [this] {
        RunningCommand = false;
        SetStopUsable(false);
        // The finished command's step and bar go before anything is said: they would stand
        // beside the next message, or the next command that shows none (Detect), as its own.
        Progress.Clear();
        ProgBar->setValue(ProgBar->minimum());
        ShowProgress();
        // Closed once the handler has returned, after whatever this command has to say.
        if (std::exchange(CloseAfterCommand, false))
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        StopAsked = false;
        // A new build that came while the command ran is offered now.
        Watch->Resume();
    };
    CommandOutcome outcome;
    try {
        outcome = command(*this);
    } catch (...) {
        // Whatever went wrong, the chip is let out of reset and the port closed before the
        // error is shown.
        Session().Chip().End(*this);
        endCommand();
        if (const std::string problem = KeepSimState(); !problem.empty()) ShowMessage(problem);
        throw;
    }
    // A command the user stopped ends in "Stopped", whatever its steps reported.
    outcome = Finished(*this, outcome);
    endCommand();
    const CommandRun run{true, outcome.Code == Outcome::Stopped, outcome, ProgramClock().NowMicroseconds() - started};
    // A chip kept in a state file is written back before anything is said: what the command
    // did to the chip is in the file, whatever its outcome.
    const std::string stateProblem = KeepSimState();
    if (outcome.ImagesChanged) ShowBuffers();
    // The link's notes (a chip left in reset among them) are told even where a command that
    // worked has nothing to say; a message composed afterwards tells them itself.
    const bool composedAfterwards = telling == Telling::ComposedAfterwards && outcome.Code != Outcome::Stopped;
    // A signature that is not the device's is named with the devices of the list that have it.
    const SignatureWording wording{
        [this](std::uint32_t signature) { return Catalogue.NamesWithSignature(signature); },
        DetectDevicePointerMessage};
    const std::string text = composedAfterwards ? std::string() : OutcomeText(*this, outcome, wording);
    if (!text.empty()) ShowMessage(text);
    if (!stateProblem.empty()) ShowMessage(stateProblem);
    return run;
}

void TMainForm::StopBtnClick() {
    if (RunningCommand) StopAsked = true;
}

void TMainForm::StopKeyPress() {
    if (!RunningCommand || StopAsked || SomethingOpenTakesEsc()) return;
    if (RunningAccess == CommandWrites::Yes && !AskQuestion(Translate(StopWritingQuestion))) return;
    // The command waits while the question is open (it is asked between two of its bytes).
    StopAsked = true;
}

void TMainForm::ReceiveStopRequest() {
    // The Stop button's click and Esc are window messages. They are handled here while a
    // toolbar command runs, when the window starts nothing else (SetEnabled), as in the
    // transfers' ProcessMessages; and while a fuse Read or Write of the configuration dialog
    // waits on a chip that does not answer, so that closing the window is asked about rather
    // than left waiting (the dialog starts no second operation inside the first).
    if (OperationRunning()) QCoreApplication::processEvents();
}

void TMainForm::SetStopUsable(bool usable) {
    StopBtn->setEnabled(usable);
    StopKey->setEnabled(usable);
}

// A Read that worked shows no message box (the views show what was read); the status bar says
// that it ended, and in how long.
void TMainForm::ReadBtnClick() {
    const CommandRun run = RunCommand(ReadCommand);
    // What the chip gave no file keeps yet.
    if (run.Ran && run.Outcome.ImagesChanged) ImagesReplaced(true);
    if (run.Ran && !run.Stopped && run.Outcome.Succeeded)
        StatusBar->SetNote(QString::fromStdString(Translate("Read End") + " (" + DurationText(run.Micros, true) + ")"));
}

void TMainForm::ProgBtnClick() {
    if (RunningCommand || !ConfirmLongProgram()) return;
    RunCommand(ProgramCommand, CommandWrites::Yes);
}
void TMainForm::VerifyBtnClick() { RunCommand(VerifyCommand); }
void TMainForm::BlankCheckBtnClick() { RunCommand(BlankCheckCommand); }
void TMainForm::DevEraseBtnClick() { RunCommand(DeviceEraseCommand, CommandWrites::Yes); }

void TMainForm::BuffClrBtnClick() {
    ClearBuffers(0);
    ShowBuffers();
    ImagesReplaced(false);
}
