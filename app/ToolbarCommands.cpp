// The toolbar commands: each runs its sequence over this window as the programmer host, then
// redraws the views if the images changed and shows the one message of the outcome.
#include "app/Mainfrm.h"
#include "commands/OutcomeText.h"
#include "lang/qt/MessageBox.h"
#include "link/IspInstructions.h"
#include "link/SerialLine.h"

void TMainForm::RunCommand(CommandOutcome (*command)(ProgrammerHost&)) {
    // The window is disabled while the target is in programming mode, so a second command
    // cannot normally start; this also covers the moments between two steps.
    if (RunningCommand) return;
    RunningCommand = true;
    // What the line showed for an earlier command must not explain this one's failure.
    LastLinkDiagnosis = {};
    CommandOutcome outcome;
    try {
        outcome = command(*this);
    } catch (...) {
        // Whatever went wrong, the chip is let out of reset and the port closed before the
        // error is shown.
        if (InProgMode || SerialLine.IsOpen()) LeaveProgramming(*this);
        RunningCommand = false;
        throw;
    }
    RunningCommand = false;
    if (outcome.ImagesChanged) ShowBuffers();
    if (!outcome.Message.empty()) ShowMessage(OutcomeText(*this, outcome));
}

void TMainForm::ReadBtnClick() { RunCommand(ReadCommand); }
void TMainForm::ProgBtnClick() { RunCommand(ProgramCommand); }
void TMainForm::VerifyBtnClick() { RunCommand(VerifyCommand); }
void TMainForm::BlankCheckBtnClick() { RunCommand(BlankCheckCommand); }
void TMainForm::DevEraseBtnClick() { RunCommand(DeviceEraseCommand); }

void TMainForm::BuffClrBtnClick() {
    ClearBuffers(0);
    ShowBuffers();
}
