// The fuse panel of the configuration dialog: one row per fuse (low, high, extended), each with
// an edit box holding the value as hexadecimal text and a Read and a Write button.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "commands/CommandOutcome.h"
#include "commands/FuseCommands.h"
#include "commands/FuseText.h"
#include "commands/OutcomeText.h"
#include "config/Config.h"
#include "lang/qt/MessageBox.h"

namespace {

// The fuse index of the clicked button: its row among the three, in the order low, high,
// extended; -1 for a sender that is none of them.
int FuseRowOf(const QObject* sender, const QPushButton* low, const QPushButton* high,
              const QPushButton* extended)
{
    const QPushButton* rows[] = {low, high, extended};
    for (int fuse = 0; fuse < FuseCount; ++fuse) {
        if (sender == rows[fuse])
            return fuse;
    }
    return -1;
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
    for (int fuse = 0; fuse < 3; ++fuse) {
        QLineEdit* edit = FuseEdit(fuse);
        // Only the user's typing emits textEdited; a Read's setText does not.
        connect(edit, &QLineEdit::textEdited, this, [this, fuse](const QString& text) {
            FuseBoxTyped[fuse] = !text.isEmpty();
            FuseBoxSource[fuse].clear();
        });
        // A box emptied by the user, a failed Read or another device holds nothing typed.
        connect(edit, &QLineEdit::textChanged, this, [this, fuse](const QString& text) {
            if (text.isEmpty()) {
                FuseBoxTyped[fuse] = false;
                FuseBoxSource[fuse].clear();
            }
        });
    }
}

bool TConfigForm::FuseTyped(int fuse) const
{
    return fuse >= 0 && fuse < static_cast<int>(FuseBoxTyped.size()) && FuseBoxTyped[fuse];
}

void TConfigForm::SetFuseFromFile(int fuse, const std::string& text, const std::string& source)
{
    QLineEdit* edit = FuseEdit(fuse);
    if (!edit)
        return;
    edit->setText(QString::fromStdString(text));
    FuseBoxTyped[fuse] = !text.empty();
    FuseBoxSource[fuse] = text.empty() ? std::string() : source;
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
    const int fuse = FuseRowOf(sender, LFReadBtn, HFReadBtn, EFReadBtn);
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
    const int fuse = FuseRowOf(sender, LFWriteBtn, HFWriteBtn, EFWriteBtn);
    if (fuse < 0 || FuseOperation)
        return;
    const auto value = ParseFuseText(FuseEdit(fuse)->text().toStdString());
    if (!value) {
        // Nothing is written: a fuse set to a guessed value can lock the chip out for good.
        ShowMessage(Host.Translate(FuseBoxRefusal(fuse)));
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
