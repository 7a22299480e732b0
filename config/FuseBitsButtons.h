#pragma once
// The way from the configuration dialog's fuse rows to their bits by name: a "Bits..." button
// on the dialog's right beside each row (low, high, extended), which opens that row's
// TFuseBitsForm. The fuse rows themselves stay as they are. A button is enabled when the selected
// device's fuse layout has that fuse.
#include <QObject>
#include <QPointer>
#include <array>

#include "config/FuseBitsForm.h"

class ProgrammerHost;
class QPushButton;
class TConfigForm;

class TFuseBitsButtons : public QObject {
    Q_OBJECT
public:
    // Made a child of the dialog, whose fuse boxes it ties the bits windows to.
    TFuseBitsButtons(TConfigForm& form, ProgrammerHost& host);

    // LFBitsBtn, HFBitsBtn, EFBitsBtn: by fuse index.
    std::array<QPushButton*, MaxFuseBytes> BitsBtn{};

    // The open bits window of a fuse, or nullptr.
    TFuseBitsForm* OpenForm(int fuse) const { return Forms[static_cast<std::size_t>(fuse)]; }
    // Captions the buttons and enables those of the fuses the selected device's layout has;
    // runs whenever the dialog is shown.
    void UpdateButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BitsBtnClick(int fuse);
    void CloseForms();

    TConfigForm& Form;
    ProgrammerHost& Host;
    std::array<QPointer<TFuseBitsForm>, MaxFuseBytes> Forms;
};
