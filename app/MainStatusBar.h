#pragma once
// The main window's status bar: four fixed panels (device name, code size, EEPROM size,
// signature), a note after them that says how the last command ended where no message box
// does ("Read End"), the files the images hold at the right, and a simple text that is kept
// but, as the panels are in use, not shown.
#include <QStatusBar>
#include <array>

#include "lang/qt/QtFormComponents.h"

class QLabel;

class MainStatusBar final : public QStatusBar, public PanelStatusBar {
    Q_OBJECT
public:
    explicit MainStatusBar(QWidget* parent = nullptr);

    QString SimpleText() const override { return Simple; }
    void SetSimpleText(const QString& text) override { Simple = text; }
    int PanelCount() const override { return static_cast<int>(Panels.size()); }
    QString PanelText(int index) const override;
    void SetPanelText(int index, const QString& text) override;
    QWidget* Widget() override { return this; }

    // The note after the panels; empty for none.
    QString Note() const;
    void SetNote(const QString& text);
    // The files the images hold, in full (shown shortened in the middle where it is long, whole
    // in its tool tip); empty for none.
    QString Files() const { return FilesText; }
    void SetFiles(const QString& text);

private:
    static constexpr std::array<int, 4> PanelWidths = {150, 50, 50, 50};
    std::array<QLabel*, 4> Panels{};
    QLabel* NoteLbl = nullptr;
    QLabel* FilesLbl = nullptr;
    QString FilesText;
    QString Simple;
};
