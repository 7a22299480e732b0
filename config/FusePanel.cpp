// The fuse panel of the configuration dialog: one row per fuse (low, high, extended), each with
// an edit box holding the value as hexadecimal text and a Read and a Write button.
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "commands/FuseText.h"
#include "config/Config.h"
#include "lang/qt/MessageBox.h"
#include "link/IspInstructions.h"

namespace {

// The fuse index of the clicked button: its row among the three, in the order low, high,
// extended; -1 for a sender that is none of them.
int FuseRowOf(const QObject* sender, const QPushButton* low, const QPushButton* high,
              const QPushButton* extended)
{
    const QPushButton* rows[] = {low, high, extended};
    for (int fuse = 0; fuse < 3; ++fuse) {
        if (sender == rows[fuse])
            return fuse;
    }
    return -1;
}

}  // namespace

void TConfigForm::FReadBtnClick(QObject* sender)
{
    const int fuse = FuseRowOf(sender, LFReadBtn, HFReadBtn, EFReadBtn);
    if (fuse < 0)
        return;
    // A failed read shows FF, which is also what an unprogrammed fuse byte reads.
    const std::uint8_t value = ReadFuse(Host, fuse);
    FuseEdit(fuse)->setText(QString::asprintf("%02X", static_cast<unsigned>(value)));
}

void TConfigForm::FWriteBtnClick(QObject* sender)
{
    const int fuse = FuseRowOf(sender, LFWriteBtn, HFWriteBtn, EFWriteBtn);
    if (fuse < 0)
        return;
    const auto value = ParseFuseText(FuseEdit(fuse)->text().toStdString());
    if (!value) {
        // Nothing is written: a fuse set to a guessed value can lock the chip out for good.
        ShowMessage(Host.Translate(FuseTextRefusal));
        return;
    }
    // WriteFuse keeps the chip programmable itself; a value it had to change is shown as written.
    const std::uint8_t written = FuseValueWritten(*value, fuse);
    if (WriteFuse(Host, *value, fuse) && written != *value)
        FuseEdit(fuse)->setText(QString::asprintf("%02X", static_cast<unsigned>(written)));
}
