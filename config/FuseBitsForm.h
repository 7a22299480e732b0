#pragma once
// TFuseBitsForm: the bits of one fuse by name, a small window beside the configuration dialog.
// Each bit is a check box, ticked when it is programmed (0), with the bit's description as its
// tool tip; the ticks and the fuse row's hexadecimal box follow each other both ways. "Default"
// puts the chip's factory value in the box. A note under the ticks says when the box holds a
// byte that the guard of fuse writes would send otherwise (which bits it keeps, and why), or
// when the box holds no number at all.
#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "device/FuseGuardRule.h"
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
    // A fuse that goes by name: fuse is its place in the record's list, layout the record's fuses,
    // rules the record's guard, and name the fuse's, for the title.
    TFuseBitsForm(int fuse, QLineEdit& box, const FuseLayout& layout, ProgrammerHost& host, QWidget* parent,
                  std::vector<FuseGuardRule> rules, const std::string& name);

    // By bit number. A bit without a name shows its state but cannot be ticked here.
    std::array<QCheckBox*, 8> BitBoxes{};
    QLabel* NoteLbl = nullptr;
    // Under the ticks; hidden when the box holds a byte that is written as it stands. Its room is
    // kept either way, so that the window keeps its size.
    QLabel* BoxNoteLbl = nullptr;
    QPushButton* DefaultBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    // The ticks from the box, and the note under them. A box without a number ticks nothing,
    // and the note says that this is no value, lest it pass for FF.
    void ShowBoxValue();
    void ShowBoxNote(const std::optional<std::uint8_t>& value);
    void ReserveNoteRoom(int width);
    // The box from a changed tick, on the box's value (0xFF when it holds no number).
    void BitToggled(int bit, bool ticked);
    void DefaultBtnClick();

    QLineEdit& Box;
    ProgrammerHost& Host;
    int Fuse;
    // The chip's whole layout, and the guard's rules (which may keep a bit of another fuse's name).
    FuseLayout Layout;
    std::vector<FuseGuardRule> Rules;
    FuseByteLayout Bits;
};
