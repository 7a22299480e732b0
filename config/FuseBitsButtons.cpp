#include "config/FuseBitsButtons.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "commands/FuseText.h"
#include "commands/ProgrammerHost.h"
#include "config/Config.h"
#include "device/SelectedFuseLayout.h"

TFuseBitsButtons::TFuseBitsButtons(TConfigForm& form, ProgrammerHost& host)
    : QObject(&form), Form(form), Host(host)
{
    setObjectName(QStringLiteral("FuseBitsButtons"));
    const QLineEdit* rows[MaxFuseBytes] = {form.edLFuse, form.edHFuse, form.edEFuse};
    const char* names[MaxFuseBytes] = {"LFBitsBtn", "HFBitsBtn", "EFBitsBtn"};
    for (int fuse = 0; fuse < MaxFuseBytes; ++fuse) {
        // Captioned and enabled when the dialog is shown (UpdateButtons): a first start that
        // never opens the dialog records no text of these in the language file.
        auto* button = new QPushButton(&form);
        button->setEnabled(false);
        button->setObjectName(QString::fromLatin1(names[fuse]));
        // Enter on it opens the bits, as Enter presses the panel's other buttons (TConfigForm).
        button->setAutoDefault(true);
        // In the dialog's right column under OK and Cancel, level with its row.
        const QRect row = rows[fuse]->geometry().translated(form.FuseBox->pos());
        button->setGeometry(form.OkBtn->x(), row.y(), form.OkBtn->width(), row.height());
        connect(button, &QPushButton::clicked, this, [this, fuse] { BitsBtnClick(fuse); });
        BitsBtn[static_cast<std::size_t>(fuse)] = button;
    }
    // The device can change only while the dialog is hidden: look again at each showing, and
    // close the bits windows with the dialog.
    form.installEventFilter(this);
    connect(&form, &QDialog::finished, this, [this] { CloseForms(); });
}

void TFuseBitsButtons::UpdateButtons()
{
    const QString caption = QString::fromStdString(Host.Translate("Bits..."));
    // A part whose fuses go by name has rows of its own, with their own bits buttons.
    const bool classicRows = !FusesGoByName(Host.Session().Record);
    for (int fuse = 0; fuse < MaxFuseBytes; ++fuse) {
        const bool known = SelectedFuseLayout && SelectedFuseLayout->Fuse(fuse);
        QPushButton* button = BitsBtn[static_cast<std::size_t>(fuse)];
        button->setText(caption);
        button->setEnabled(known);
        button->setToolTip(known ? QString() : QString::fromStdString(Host.Translate(NoFuseBitNamesMessage)));
        button->setVisible(classicRows);
    }
}

bool TFuseBitsButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &Form && event->type() == QEvent::Show)
        UpdateButtons();
    return QObject::eventFilter(watched, event);
}

void TFuseBitsButtons::BitsBtnClick(int fuse)
{
    UpdateButtons();
    if (!SelectedFuseLayout || !SelectedFuseLayout->Fuse(fuse))
        return;
    QLineEdit* boxes[MaxFuseBytes] = {Form.edLFuse, Form.edHFuse, Form.edEFuse};
    auto& open = Forms[static_cast<std::size_t>(fuse)];
    // Made afresh each time, so that it always shows the selected device's bits.
    if (open)
        open->close();
    open = new TFuseBitsForm(fuse, *boxes[fuse], *SelectedFuseLayout, Host, &Form);
    open->show();
    open->raise();
}

void TFuseBitsButtons::CloseForms()
{
    for (auto& open : Forms)
        if (open)
            open->close();
}
