// pelorix --sim-state FILE: the Simulator port holds the chip of a state file, the same file
// pelorix-cli keeps its chip in, so that a chip programmed by one is found by the other.
#include <QComboBox>
#include <QPushButton>

#include "app/Mainfrm.h"
#include "config/Config.h"
#include "lang/qt/MessageBox.h"
#include "sim/SimStateKeeper.h"
#include "sim/SimulatorPort.h"

namespace {

// Said after the reason a state file was refused.
constexpr const char* SimStateNotUsedMessage = "The Simulator port emulates the selected device instead.";

}  // namespace

bool TMainForm::HoldSimState(const std::filesystem::path& file) {
    auto keeper = std::make_unique<SimStateKeeper>(*Simulator);
    // The window holds the file from start to exit. A second program started on it is refused
    // at once: a window that waited for the first to close would hang before it shows anything.
    if (const auto refusal = keeper->Open(file, LockWait::Refuse)) {
        ShowMessage(file.string() + ": " + Translate(refusal->Reason) +
                    (refusal->Detail.empty() ? "" : ": " + refusal->Detail) + "\n" +
                    Translate(SimStateNotUsedMessage));
        return false;
    }
    SimStateFile = std::move(keeper);
    // The chip asked for, rather than whatever chip sits on the cable of the saved port.
    PortBeforeSimState = ComPort->currentText();
    ComPort->setCurrentIndex(ComPort->findText(QLatin1String(SimulatorPortName), Qt::MatchFixedString));
    // activated: the user's choice only, not the change made here.
    connect(ComPort, &QComboBox::activated, this, [this] { PortBeforeSimState.reset(); });

    // The fuse panel writes to the chip outside the toolbar commands; its buttons' own handlers
    // run first (connected when the dialog was built), then the chip is written back.
    if (Config) {
        for (QPushButton* button : {Config->LFReadBtn, Config->HFReadBtn, Config->EFReadBtn, Config->LFWriteBtn,
                                    Config->HFWriteBtn, Config->EFWriteBtn}) {
            connect(button, &QPushButton::clicked, this, [this] {
                if (const std::string problem = KeepSimState(); !problem.empty()) ShowMessage(problem);
            });
        }
    }
    return true;
}

std::string TMainForm::KeepSimState() {
    if (!SimStateFile || SimStateFile->SaveIfChanged()) return {};
    return SimStateFile->File().string() + ": " + Translate(StateFileNotWrittenMessage);
}
