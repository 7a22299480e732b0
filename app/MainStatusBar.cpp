#include "app/MainStatusBar.h"

#include <QFontMetrics>
#include <QLabel>

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        panel->setFixedWidth(PanelWidths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        addWidget(panel);
        Panels[i] = panel;
    }
    // Not a panel of the design: the language file's panel texts stay four.
    NoteLbl = new QLabel(this);
    NoteLbl->setObjectName(QStringLiteral("StatusBarNote"));
    addWidget(NoteLbl, 1);
    FilesLbl = new QLabel(this);
    FilesLbl->setObjectName(QStringLiteral("StatusBarFiles"));
    addPermanentWidget(FilesLbl);
}

void MainStatusBar::SetFiles(const QString& text) {
    FilesText = text;
    // A long path must not widen the window: its middle goes, and the tool tip has it whole.
    constexpr int widest = 280;
    FilesLbl->setText(FilesLbl->fontMetrics().elidedText(text, Qt::ElideMiddle, widest));
    FilesLbl->setToolTip(text);
}

QString MainStatusBar::Note() const { return NoteLbl->text(); }
void MainStatusBar::SetNote(const QString& text) { NoteLbl->setText(text); }

QString MainStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount()) return {};
    return Panels[static_cast<std::size_t>(index)]->text();
}

void MainStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount()) return;
    Panels[static_cast<std::size_t>(index)]->setText(text);
}
