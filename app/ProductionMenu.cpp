// Tool > Production: the Production window beside the main window, which gives up its chip
// commands while a run goes.
#include <QAction>
#include <QToolButton>

#include "app/Mainfrm.h"
#include "app/ProductionForm.h"

void TMainForm::mnProductionClick() {
    if (!Production) {
        ProductionWindowHost host;
        host.OperationRunning = [this] { return OperationRunning(); };
        host.RunGoing = [this](bool running) { BlockChipCommands(running); };
        host.ChipClockKHz = [this] { return ChipClockKHz(); };
        host.Devices = [this]() -> const DeviceCatalogue& { return Catalogue; };
        Production = new TProductionForm(Lang, std::move(host), this);
    }
    Production->show();
    Production->raise();
    Production->activateWindow();
}

// No command of the main window runs while these change (a run does not start during one), so
// nothing gives them back before the run has ended.
void TMainForm::BlockChipCommands(bool blocked) {
    for (QToolButton* button : {ReadBtn, ProgBtn, VerifyBtn, DevEraseBtn, BlankCheckBtn})
        button->setEnabled(!blocked);
    for (QAction* item : {mnRead, mnProgram, mnVerify, mnDevErase, mnBlankCheck, mnDetect, mnConfig})
        item->setEnabled(!blocked);
}
