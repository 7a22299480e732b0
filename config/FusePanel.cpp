// The fuse panel of the configuration dialog: one row per fuse, each with an edit box holding
// the value as hexadecimal text and a Read and a Write button. A classic part has the three
// classic rows (low, high, extended); a part whose fuses go by name has a row per fuse of its
// record instead, named as the record names it.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "chip/SessionFuses.h"
#include "commands/CommandOutcome.h"
#include "commands/FuseCommands.h"
#include "commands/FuseText.h"
#include "commands/OutcomeText.h"
#include "config/Config.h"
#include "config/FuseBitsForm.h"
#include "device/DeviceRecord.h"
#include "lang/qt/MessageBox.h"

namespace {

// Rows of the fuse box: where the first one is, and how far apart they are.
constexpr int FirstRowY = 20;
constexpr int RowPitch = 24;

// The fuses of a device whose fuses go by name, as the record names them; none for a classic part.
std::vector<std::string> NamedFusesOf(const DeviceRecord* record)
{
    std::vector<std::string> names;
    if (FusesGoByName(record))
        for (const FuseInfo& fuse : record->Fuses) names.push_back(fuse.Name);
    return names;
}

// The tool tip of a named fuse's box.
constexpr const char* HexadecimalValueTip = "The fuse's value, hexadecimal";

bool NamesBits(const FuseByteLayout& layout)
{
    for (const auto& bit : layout.Bits)
        if (bit) return true;
    return false;
}

// A fuse read or write that worked says nothing, unless the link has something to tell (a chip
// left in reset among it).
void ShowLinkNotes(ProgrammerHost& host)
{
    const std::string notes = WithLinkNotes(host, std::string());
    if (!notes.empty())
        ShowMessage(notes);
}

// A fuse operation that the user stopped (by closing the window) did not reach its end: said as
// such (StoppedMessage), whatever the step it was cut at reported.
constexpr const char* FuseSentNotReadBackNote = "The fuse was sent to the chip but not read back.";

}  // namespace

class TConfigForm::FuseOperationScope {
public:
    explicit FuseOperationScope(TConfigForm& form) : Form(form) { Form.FuseOperation = true; }
    ~FuseOperationScope()
    {
        Form.FuseOperation = false;
        emit Form.FuseOperationEnded();
    }
    FuseOperationScope(const FuseOperationScope&) = delete;
    FuseOperationScope& operator=(const FuseOperationScope&) = delete;

private:
    TConfigForm& Form;
};

void TConfigForm::ConnectFusePanel()
{
    for (int fuse = 0; fuse < 3; ++fuse)
        WatchFuseBox(FuseEdit(fuse), fuse);
    // A named row's bits window goes with the dialog, as the classic rows' do.
    connect(this, &QDialog::finished, this, [this] {
        if (NamedBitsForm)
            NamedBitsForm->close();
    });
}

void TConfigForm::WatchFuseBox(QLineEdit* edit, int fuse)
{
    const auto index = static_cast<std::size_t>(fuse);
    // Only the user's typing emits textEdited; a Read's setText does not.
    connect(edit, &QLineEdit::textEdited, this, [this, index](const QString& text) {
        FuseBoxTyped[index] = !text.isEmpty();
        FuseBoxSource[index].clear();
    });
    // A box emptied by the user, a failed Read or another device holds nothing typed.
    connect(edit, &QLineEdit::textChanged, this, [this, index](const QString& text) {
        if (text.isEmpty()) {
            FuseBoxTyped[index] = false;
            FuseBoxSource[index].clear();
        }
    });
}

void TConfigForm::ShowFusesOfDevice()
{
    const DeviceRecord* record = Host.Session().Record;
    const std::vector<std::string> names = NamedFusesOf(record);
    if (names == NamedRowsFor && (names.empty() || record == NamedRowsRecord))
        return;
    NamedRowsRecord = record;
    // A bits window shows a box of the rows that go.
    if (NamedBitsForm)
        NamedBitsForm->close();
    for (const NamedFuseRow& row : NamedRows)
        for (QWidget* widget : std::initializer_list<QWidget*>{row.Label, row.Edit, row.Read, row.Write, row.Bits})
            delete widget;
    NamedRows.clear();
    NamedRowsFor = names;
    const std::size_t boxes = std::max<std::size_t>(3, names.size());
    FuseBoxTyped.assign(boxes, false);
    FuseBoxSource.assign(boxes, std::string());
    for (QWidget* classic : std::initializer_list<QWidget*>{LFuseLbl, HFuseLbl, EFuseLbl, edLFuse, edHFuse, edEFuse,
                                                             LFReadBtn, HFReadBtn, EFReadBtn, LFWriteBtn, HFWriteBtn,
                                                             EFWriteBtn})
        classic->setVisible(names.empty());
    MakeNamedFuseRows(names);

    // The box as high as its rows, the transfer box under it, and the dialog around both.
    if (ClassicFuseBoxHeight == 0)
        ClassicFuseBoxHeight = FuseBox->height();
    const int rows = static_cast<int>(names.size());
    const int height = names.empty() ? ClassicFuseBoxHeight
                                     : ClassicFuseBoxHeight + (rows - 3) * RowPitch;
    const int gap = TransferBox->y() - FuseBox->geometry().bottom() - 1;
    const int below = this->height() - TransferBox->geometry().bottom() - 1;
    FuseBox->resize(FuseBox->width(), height);
    TransferBox->move(TransferBox->x(), FuseBox->geometry().bottom() + 1 + gap);
    setFixedSize(width(), TransferBox->geometry().bottom() + 1 + below);
}

void TConfigForm::MakeNamedFuseRows(const std::vector<std::string>& names)
{
    const DeviceRecord* record = Host.Session().Record;
    // The classic rows' captions, as the language file gave them.
    const QString read = LFReadBtn->text();
    const QString write = LFWriteBtn->text();
    const QString bits = QString::fromStdString(Host.Translate("Bits..."));
    bool anyBitsNamed = false;
    for (std::size_t k = 0; k < names.size(); ++k) anyBitsNamed = anyBitsNamed || NamesBits(record->Fuses[k].Layout);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const int fuse = static_cast<int>(k);
        const int y = FirstRowY + fuse * RowPitch;
        NamedFuseRow row{};
        // A fuse's name is the data sheet's, the same in every language; the classic labels'
        // "(hex)" would not fit beside the longer names, so the box's tool tip says it.
        row.Label = new QLabel(QString::fromStdString(names[k]), FuseBox);
        row.Label->setGeometry(LFuseLbl->x(), y, LFuseLbl->width(), LFuseLbl->height());
        row.Edit = new QLineEdit(FuseBox);
        row.Edit->setObjectName(QStringLiteral("edFuse%1").arg(fuse));
        row.Edit->setGeometry(edLFuse->x(), y, edLFuse->width(), edLFuse->height());
        row.Edit->setToolTip(QString::fromStdString(Host.Translate(HexadecimalValueTip)));
        row.Label->setBuddy(row.Edit);
        row.Read = new QPushButton(read, FuseBox);
        row.Read->setGeometry(LFReadBtn->x(), y, LFReadBtn->width(), LFReadBtn->height());
        row.Write = new QPushButton(write, FuseBox);
        row.Write->setGeometry(LFWriteBtn->x(), y, LFWriteBtn->width(), LFWriteBtn->height());
        // Beside the row in the dialog's right column, as the classic rows' bits buttons are.
        row.Bits = new QPushButton(bits, this);
        row.Bits->setGeometry(OkBtn->x(), FuseBox->y() + y, OkBtn->width(), edLFuse->height());
        const bool named = NamesBits(record->Fuses[k].Layout);
        row.Bits->setEnabled(named);
        if (!named)
            row.Bits->setToolTip(QString::fromStdString(Host.Translate(NoFuseBitNamesMessage)));
        // Where the record names no bit of any fuse, no row offers them.
        row.Bits->setVisible(anyBitsNamed);
        for (QPushButton* button : {row.Read, row.Write, row.Bits})
            button->setAutoDefault(true);
        connect(row.Read, &QPushButton::clicked, this, [this, button = row.Read] { FReadBtnClick(button); });
        connect(row.Write, &QPushButton::clicked, this, [this, button = row.Write] { FWriteBtnClick(button); });
        connect(row.Bits, &QPushButton::clicked, this, [this, fuse] { BitsOfNamedFuse(fuse); });
        WatchFuseBox(row.Edit, fuse);
        for (QWidget* widget : std::initializer_list<QWidget*>{row.Label, row.Edit, row.Read, row.Write})
            widget->show();
        NamedRows.push_back(row);
    }
}

void TConfigForm::BitsOfNamedFuse(int fuse)
{
    const DeviceRecord* record = Host.Session().Record;
    if (fuse < 0 || fuse >= static_cast<int>(NamedRows.size()) || !FusesGoByName(record))
        return;
    // The record's fuses as a layout, and its own guard.
    FuseLayout layout;
    layout.Chip = record->Name;
    for (const FuseInfo& info : record->Fuses) layout.Fuses.push_back(info.Layout);
    const auto place = static_cast<std::size_t>(fuse);
    // Made afresh each time, so that it shows the fuse asked for; one at a time.
    if (NamedBitsForm)
        NamedBitsForm->close();
    auto* form = new TFuseBitsForm(fuse, *NamedRows[place].Edit, layout, Host, this, SessionGuardRules(Host.Session()),
                                   record->Fuses[place].Name);
    NamedBitsForm = form;
    form->show();
    form->raise();
}

int TConfigForm::FuseOfButton(const QObject* sender, bool read) const
{
    if (!NamedRows.empty()) {
        for (std::size_t k = 0; k < NamedRows.size(); ++k)
            if (sender == (read ? NamedRows[k].Read : NamedRows[k].Write))
                return static_cast<int>(k);
        return -1;
    }
    // The classic rows, in the order low, high, extended.
    const QPushButton* rows[] = {read ? LFReadBtn : LFWriteBtn, read ? HFReadBtn : HFWriteBtn,
                                 read ? EFReadBtn : EFWriteBtn};
    for (int fuse = 0; fuse < FuseCount; ++fuse) {
        if (sender == rows[fuse])
            return fuse;
    }
    return -1;
}

bool TConfigForm::FuseTyped(int fuse) const
{
    return fuse >= 0 && fuse < static_cast<int>(FuseBoxTyped.size()) && FuseBoxTyped[fuse];
}

void TConfigForm::SetFuseFromFile(int fuse, const std::string& text, const std::string& source)
{
    ShowFusesOfDevice();
    QLineEdit* edit = FuseEdit(fuse);
    if (!edit)
        return;
    edit->setText(QString::fromStdString(text));
    FuseBoxTyped[static_cast<std::size_t>(fuse)] = !text.empty();
    FuseBoxSource[static_cast<std::size_t>(fuse)] = text.empty() ? std::string() : source;
}

std::string TConfigForm::FuseSource(int fuse) const
{
    return fuse >= 0 && fuse < static_cast<int>(FuseBoxSource.size()) ? FuseBoxSource[fuse] : std::string();
}

void TConfigForm::SelectProtectLevel(int level)
{
    if (level >= 0 && level < cbProtect->count())
        cbProtect->setCurrentIndex(level);
}

void TConfigForm::FReadBtnClick(QObject* sender)
{
    const int fuse = FuseOfButton(sender, true);
    // The window's messages are handled while the chip does not answer: no second operation
    // may start inside the first.
    if (fuse < 0 || FuseOperation)
        return;
    if (!FuseCanBeRead(Host.Session(), fuse)) {
        ShowMessage(Host.Translate(FuseNotReadableMessage(Host.Session(), fuse)));
        return;
    }
    const FuseOperationScope operation(*this);
    Host.ForgetLastCommand();
    const FuseReadResult read = ReadOneFuse(Host, fuse);
    if (read.Outcome != FuseReadOutcome::Read) {
        // Never FF for a failure: FF is a real fuse value, and a box holding it invites
        // writing it to the chip.
        FuseEdit(fuse)->clear();
        ShowMessage(Host.StopRequested() ? WithLinkNotes(Host, Host.Translate(StoppedMessage))
                                         : OutcomeText(Host, FuseReadErrorMessage, true));
        return;
    }
    FuseEdit(fuse)->setText(QString::asprintf("%02X", static_cast<unsigned>(read.Value)));
    // The chip's own value: not the user's to write back.
    FuseBoxTyped[fuse] = false;
    FuseBoxSource[fuse].clear();
    ShowLinkNotes(Host);
}

void TConfigForm::FWriteBtnClick(QObject* sender)
{
    const int fuse = FuseOfButton(sender, false);
    if (fuse < 0 || FuseOperation)
        return;
    const auto value = ParseFuseText(FuseEdit(fuse)->text().toStdString());
    if (!value) {
        // Nothing is written: a fuse set to a guessed value can lock the chip out for good.
        ShowMessage(Host.Translate(FuseBoxRefusalOf(Host.Session(), fuse)));
        return;
    }
    if (!FuseCanBeWritten(Host.Session(), fuse)) {
        ShowMessage(Host.Translate(FusesNotWritableMessage));
        return;
    }
    // WriteOneFuse keeps the chip programmable itself. The fuse is read back: a chip whose lock
    // bits protect its fuses takes the write and keeps its value.
    const FuseOperationScope operation(*this);
    Host.ForgetLastCommand();
    const FuseWriteResult write = WriteOneFuse(Host, *value, fuse);
    if (write.Outcome != FuseWriteOutcome::Written && Host.StopRequested()) {
        std::string message = Host.Translate(StoppedMessage);
        if (write.Outcome == FuseWriteOutcome::NotReadBack)
            message += "\n" + Host.Translate(FuseSentNotReadBackNote);
        ShowMessage(WithLinkNotes(Host, message));
        return;
    }
    if (write.Outcome != FuseWriteOutcome::Written) {
        std::string message = OutcomeText(Host, FuseWriteErrorMessage, true);
        if (write.UnusedBitsMayDiffer)
            message += "\n" + Host.Translate(UnusedFuseBitsNote);
        ShowMessage(message);
        return;
    }
    // The byte as the chip holds it: what the guard changed, and bits the chip lacks as 1.
    if (write.ReadBack != *value)
        FuseEdit(fuse)->setText(QString::asprintf("%02X", static_cast<unsigned>(write.ReadBack)));
    ShowLinkNotes(Host);
}
