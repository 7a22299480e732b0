#pragma once
// TConfigForm: the configuration dialog. It holds the options of the Program, Read and Verify
// commands in its controls (read at the moment a command needs them), loads them from the
// settings file when it is created and saves them when it is destroyed, and carries the fuse
// panel. Shown modally from the main window's Tool menu.
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "commands/ProgramSettings.h"

class CMultiLang;
struct DeviceRecord;
class ProgrammerHost;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TConfigForm : public QDialog {
    Q_OBJECT
public:
    // lang: the main window's Lang; host: the main window's programmer host (for the fuse panel).
    // The constructor builds the controls and then runs FormCreate.
    TConfigForm(CMultiLang& lang, ProgrammerHost& host, QWidget* parent = nullptr);
    // Runs FormDestroy (saves the options).
    ~TConfigForm() override;

    // The options as the controls hold them now.
    ProgramSettings Settings() const;
    // Text of a fuse's edit box, by its place in the device's list of fuses (0 low, 1 high,
    // 2 extended for the classic parts).
    std::string FuseText(int fuse) const;
    // Empties the fuse boxes (when another device is selected), and shows the rows of the
    // selected device's fuses.
    void ClearFuseBoxes();
    // The fuse panel's rows for the device of the host's session: the three classic rows for a
    // classic part; for a part whose fuses go by name (a UPDI part) one row per fuse of its
    // record, in the record's order, each with the fuse's name, its box, Read and Write, and a
    // Bits button where the record names the fuse's bits. The dialog grows to hold them. Rows
    // already shown for the same fuses are kept with what their boxes hold.
    void ShowFusesOfDevice();
    // True when the user typed in a fuse's box since a Read last filled it or it was emptied.
    bool FuseTyped(int fuse) const;
    // A fuse value from a program file (source: its name): shown in its box and taken as typed,
    // so that Program asks before writing it as it asks for a value the user typed, and names
    // the file where it does.
    void SetFuseFromFile(int fuse, const std::string& text, const std::string& source = {});
    // The file a fuse box's value came from; "" when the user typed it, or a Read filled it.
    std::string FuseSource(int fuse) const;
    // The lock level a program file asks for, selected in the protect list (whether Program
    // writes it stays the user's choice).
    void SelectProtectLevel(int level);

    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void OkBtnClick();
    void FormClose();
    void FReadBtnClick(QObject* sender);
    void FWriteBtnClick(QObject* sender);
    // True while a fuse Read or Write runs, its message included: the chip may be held in
    // programming mode, and the main window must not close under it.
    bool FuseOperationRunning() const { return FuseOperation; }

signals:
    // A fuse Read or Write has ended and said what it had to say.
    void FuseOperationEnded();

public:
    // Controls, in the order of the form's definition.
    QGroupBox* ProgramBox;
    QGroupBox* ReadBox;
    QGroupBox* VerifyBox;
    QGroupBox* FuseBox;
    QCheckBox* chChipErase;
    QCheckBox* chWriteProg;
    QCheckBox* chWriteData;
    QCheckBox* chVerify;
    QCheckBox* chProtect;
    QCheckBox* chSignature;
    QCheckBox* chBankCheck;
    QCheckBox* chWriteFuse;
    QCheckBox* chSigRead;
    QCheckBox* chSigVerify;
    QComboBox* cbProtect;
    QPushButton* CancelBtn;
    QPushButton* OkBtn;
    QLabel* LFuseLbl;
    QLabel* EFuseLbl;
    QLabel* HFuseLbl;
    QLineEdit* edLFuse;
    QLineEdit* edHFuse;
    QLineEdit* edEFuse;
    QPushButton* LFReadBtn;
    QPushButton* HFReadBtn;
    QPushButton* EFReadBtn;
    QPushButton* LFWriteBtn;
    QPushButton* HFWriteBtn;
    QPushButton* EFWriteBtn;
    // Beyond the design: how every command reaches the chip.
    QGroupBox* TransferBox;
    QCheckBox* chFastTransfers;
    // The clock the chip runs on, in MHz, with its label (whose tool tip explains it).
    QLabel* ChipClockLbl;
    QDoubleSpinBox* edChipClock;

    // The rows of a device whose fuses go by name; none for a classic part.
    struct NamedFuseRow {
        QLabel* Label;
        QLineEdit* Edit;
        QPushButton* Read;
        QPushButton* Write;
        QPushButton* Bits;
    };
    const std::vector<NamedFuseRow>& NamedFuseRows() const { return NamedRows; }

    struct TOptionSnapshot {
        bool Signature, ChipErase, WriteProg, WriteData, Verify, Protect, SigCheckOnRead,
            SigCheckOnVerify;
        int ProtectLevel;
        bool FastTransfers;
        int ChipClockKHz;
    };
    TOptionSnapshot OptionSnapshot{};
    bool Accepted = false;

    // Shown again where it was closed: a window manager's frame otherwise moves a window that is
    // shown anew by the frame's height each time.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void PlaceControls();
    void ConnectHandlers();
    void ConnectFusePanel();
    // Below the dialog's own controls, growing the dialog by its height.
    void PlaceTransferBox();
    // After the language file's texts: the fuse labels' column as wide as its widest label, and
    // the long tool tips wrapped.
    void FitTranslatedTexts();
    // The persisted options as the controls hold them, and back.
    TOptionSnapshot ReadOptionControls() const;
    void SetOptionControls(const TOptionSnapshot& options);
    // The chip clock as the spin box shows it, in kHz.
    int ChipClockKHzShown() const;
    // The edit box of a fuse by its place (the classic parts: 0 low, 1 high, 2 extended), or
    // nullptr.
    QLineEdit* FuseEdit(int fuse) const;
    // The fuse of a Read or Write button (the classic rows' or the named ones'), or -1.
    int FuseOfButton(const QObject* sender, bool read) const;
    // Follows the user's typing in a fuse's box.
    void WatchFuseBox(QLineEdit* edit, int fuse);
    void MakeNamedFuseRows(const std::vector<std::string>& names);
    void BitsOfNamedFuse(int fuse);

    CMultiLang& Lang;
    ProgrammerHost& Host;
    bool Destroyed = false;
    // Per fuse box: typed by the user since a Read filled it or it was emptied.
    std::vector<bool> FuseBoxTyped = std::vector<bool>(3);
    // Per fuse box: the program file its value came from, until the user or a Read changes it.
    std::vector<std::string> FuseBoxSource = std::vector<std::string>(3);
    // The named rows shown, and the names they were made for (empty: the classic rows).
    std::vector<NamedFuseRow> NamedRows;
    std::vector<std::string> NamedRowsFor;
    const DeviceRecord* NamedRowsRecord = nullptr;
    // The fuse box's height with the classic rows, which the named ones grow from.
    int ClassicFuseBoxHeight = 0;
    // The bits window open on a named row's box, closed before its row goes and with the dialog.
    QPointer<QDialog> NamedBitsForm;
    bool FuseOperation = false;
    // Where the dialog's inside was when it last closed; none before it was first shown.
    std::optional<QPoint> LastPlace;
    // Marks a fuse operation for its whole run and tells its end.
    class FuseOperationScope;
};

// The one configuration dialog of the program (created after the main window).
extern TConfigForm* ConfigForm;
