#pragma once
// TFuseBitsForm: the bits of one fuse by name, a small window beside the configuration dialog.
// Each bit is a check box, ticked when it is programmed (0), with the bit's description as its
// tool tip; the ticks and the fuse row's hexadecimal box follow each other both ways. "Default"
// puts the chip's factory value in the box.
#include <QDialog>
#include <array>
#include <string>

#include "device/FuseLayout.h"

class ProgrammerHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFuseBitsForm : public QDialog {
    Q_OBJECT
public:
    // fuse: 0 low, 1 high, 2 extended; box: that fuse's edit box in the fuse panel, which must
    // outlive this window (the dialog owns both); layout: the chip's and that fuse's bits.
    TFuseBitsForm(int fuse, QLineEdit& box, const FuseLayout& layout, ProgrammerHost& host, QWidget* parent);

    // By bit number. A bit without a name shows its state but cannot be ticked here.
    std::array<QCheckBox*, 8> BitBoxes{};
    QLabel* NoteLbl = nullptr;
    QPushButton* DefaultBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    // The ticks from the box: a box without a number ticks nothing (every bit unprogrammed).
    void ShowBoxValue();
    // The box from a changed tick, on the box's value (0xFF when it holds no number).
    void BitToggled(int bit, bool ticked);
    void DefaultBtnClick();

    QLineEdit& Box;
    FuseByteLayout Bits;
};
