// The Qt adapter under ApplyToForm: real widgets, a prepared language file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "LangTestDirectory.h"
#include "QtApplicationTest.h"
#include "lang/CMultiLang.h"
#include "lang/qt/QtFormComponents.h"

namespace {

constexpr std::uint16_t EnglishUs = 0x0409;

using QtFormComponentsTest = QtApplicationTest;

class FakeStatusBar final : public PanelStatusBar {
public:
    QString SimpleText() const override { return Simple; }
    void SetSimpleText(const QString& text) override { Simple = text; }
    int PanelCount() const override { return static_cast<int>(Panels.size()); }
    QString PanelText(int index) const override { return Panels.at(index); }
    void SetPanelText(int index, const QString& text) override { Panels[index] = text; }
    QWidget* Widget() override { return &Bar; }

    QString Simple;
    QList<QString> Panels;
    QWidget Bar;
};

// A small window with one widget of most kinds, listed in the order they were made.
struct SampleWindow {
    QWidget Form;
    QLabel* Label = new QLabel("Device", &Form);
    QLabel* OwnFontLabel = new QLabel("Size", &Form);
    QWidget* Panel = new QWidget(&Form);
    QComboBox* Combo = new QComboBox(&Form);
    QComboBox* EditableCombo = new QComboBox(&Form);
    QListWidget* List = new QListWidget(&Form);
    QCheckBox* Check = new QCheckBox("Verify", &Form);
    QPushButton* Button = new QPushButton("Cancel", &Form);
    QToolButton* ToolButton = new QToolButton(&Form);
    QAction* ReadAction = new QAction("Read", &Form);
    QGroupBox* Group = new QGroupBox("Fuse", &Form);
    QGroupBox* RadioGroup = new QGroupBox("Mode", &Form);
    QRadioButton* ByteRadio = new QRadioButton("Byte", RadioGroup);
    QRadioButton* PageRadio = new QRadioButton("Page", RadioGroup);
    QMenu* Menu = new QMenu("&File", &Form);
    QAction* Exit = Menu->addAction("E&xit");
    QAction* Separator = Menu->addSeparator();
    FakeStatusBar Status;
    FileDialogSetting OpenDlg{"OpenDlg", "Intel Hex File(*.hex)|*.hex", "hex"};
    QtFormComponents Components{&Form};

    SampleWindow() {
        Form.setObjectName("MainForm");
        Form.setWindowTitle("Pelorix KX4");
        QFont formFont = Form.font();
        formFont.setFamily("Liberation Sans");
        formFont.setPixelSize(12);
        Form.setFont(formFont);
        Label->setObjectName("Label1");
        Label->setToolTip("Pick a device");
        OwnFontLabel->setObjectName("SizeLbl");
        QFont own = OwnFontLabel->font();
        own.setFamily("Liberation Mono");
        own.setPointSize(11);
        OwnFontLabel->setFont(own);
        Panel->setObjectName("Panel1");
        Combo->setObjectName("cbProtect");
        Combo->addItems({"NONE", "Program Disable", "Program&Verify Disable"});
        Combo->setCurrentIndex(1);
        EditableCombo->setObjectName("ComPort");
        EditableCombo->setEditable(true);
        EditableCombo->addItems({"NONE", "Other"});
        EditableCombo->setCurrentIndex(0);
        EditableCombo->setEditText("typed");
        List->setObjectName("ListBox1");
        List->addItems({"One", "Two"});
        List->setCurrentRow(1);
        Check->setObjectName("chVerify");
        Button->setObjectName("CancelBtn");
        ReadAction->setObjectName("ReadBtnAction");
        ToolButton->setObjectName("ReadBtn");
        ToolButton->setDefaultAction(ReadAction);
        Group->setObjectName("GroupBox1");
        RadioGroup->setObjectName("RadioGroup1");
        PageRadio->setChecked(true);
        Menu->setObjectName("File1");
        Exit->setObjectName("Exit1");
        Separator->setObjectName("N1");
        Status.Simple = "";
        Status.Panels = {"Ready", ""};

        using K = ComponentKind;
        Components.AddWidget(K::Label, Label);
        Components.AddWidget(K::Label, OwnFontLabel);
        Components.AddWidget(K::Panel, Panel);
        Components.AddWidget(K::MenuItem, Menu);
        Components.AddWidget(K::MenuItem, Exit);
        Components.AddWidget(K::MenuItem, Separator);
        Components.AddWidget(K::Button, ToolButton);
        Components.AddToolSeparator("ToolButton1");
        Components.AddWidget(K::ComboBox, Combo);
        Components.AddWidget(K::ComboBox, EditableCombo);
        Components.AddWidget(K::ListBox, List);
        Components.AddStatusBar("StatusBar", &Status);
        Components.AddWidget(K::GroupBox, Group);
        Components.AddWidget(K::RadioGroup, RadioGroup);
        Components.AddWidget(K::CheckBox, Check);
        Components.AddWidget(K::Button, Button);
        Components.AddFileDialog(&OpenDlg);
    }
};

TEST_F(QtFormComponentsTest, FirstRunRecordsTheWindowsTexts) {
    LangTestDirectory dir;
    CMultiLang lang(dir.ExePath(), EnglishUs);
    SampleWindow window;
    lang.ApplyToForm(window.Components);
    // 12 pixels read as 9 points at the offscreen screen's 96 dots per inch.
    EXPECT_EQ(dir.Read("language.enu"),
              "[Form]\nPelorix KX4=Pelorix KX4\n"
              "[Font]\nMainForm::MainForm=Liberation Sans,9,128\nSizeLbl::Default=Liberation Mono,11,128\n"
              "[Label]\nDevice=Device\nSize=Size\n"
              "[Hint]\nPick a device=Pick a device\n"
              "[MenuItem]\n&File=&File\nE&xit=E&xit\n-=-\n"
              "[Button]\nRead=Read\nToolButton1=ToolButton1\nCancel=Cancel\n"
              "[ComboBox]\nNONE=NONE\nProgram Disable=Program Disable\n"
              "Program&Verify Disable=Program&Verify Disable\nOther=Other\n"
              "[ListBox]\nOne=One\nTwo=Two\n"
              "[StatusBar]\nReady=Ready\n"
              "[GroupBox]\nFuse=Fuse\n"
              "[RadioGroup]\nMode=Mode\nByte=Byte\nPage=Page\n"
              "[CheckBox]\nVerify=Verify\n"
              "[Filter]\nIntel Hex File(*.hex)|*.hex=Intel Hex File(*.hex)|*.hex\n");
    EXPECT_EQ(window.Form.font().pixelSize(), 12) << "recording must leave the form's font alone";
}

TEST_F(QtFormComponentsTest, AppliesTextsAndFontsToWidgets) {
    LangTestDirectory dir;
    dir.Write("language.enu",
              "[Form]\nPelorix KX4=Pelorix JP\n"
              "[Font]\nMainForm::MainForm=IPAPGothic,10,128\nSizeLbl::Default=Liberation Serif,14,0\n"
              "Label1::Default=Ignored,30,2\n"
              "[Label]\nDevice=\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9\n"
              "[Hint]\nPick a device=Choose\n"
              "[MenuItem]\n&File=&Datei\nE&xit=&Beenden\n-=Not a separator\n"
              "[Button]\nRead=Lesen\nCancel=Abbrechen\n"
              "[ComboBox]\nNONE=KEINE\nProgram Disable=Sperren\nOther=Andere\n"
              "[ListBox]\nTwo=Zwei\n"
              "[StatusBar]\nReady=Bereit\n"
              "[GroupBox]\nFuse=Sicherung\n"
              "[RadioGroup]\nMode=Modus\nPage=Seite\n"
              "[CheckBox]\nVerify=Vergleichen\n"
              "[Filter]\nIntel Hex File(*.hex)|*.hex=Intel-Hex(*.hex)|*.hex\n");
    CMultiLang lang(dir.ExePath(), EnglishUs);
    SampleWindow window;
    lang.ApplyToForm(window.Components);

    EXPECT_EQ(window.Form.windowTitle(), "Pelorix JP");
    EXPECT_EQ(window.Form.font().family(), "IPAPGothic");
    EXPECT_EQ(window.Form.font().pointSize(), 10);
    EXPECT_EQ(window.Form.property("charset").toInt(), 128);
    EXPECT_EQ(window.Label->text(), QString::fromUtf8("\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9"));
    EXPECT_EQ(window.Label->toolTip(), "Choose");
    // Label1 follows its form: its own "Font" entry is not used.
    EXPECT_FALSE(window.Label->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(window.Label->font().family(), "IPAPGothic");
    EXPECT_EQ(window.OwnFontLabel->font().family(), "Liberation Serif");
    EXPECT_EQ(window.OwnFontLabel->font().pointSize(), 14);
    EXPECT_EQ(window.OwnFontLabel->property("charset").toInt(), 0);
    EXPECT_EQ(window.Menu->title(), "&Datei");
    EXPECT_EQ(window.Exit->text(), "&Beenden");
    EXPECT_TRUE(window.Separator->isSeparator());
    EXPECT_EQ(window.ReadAction->text(), "Lesen");
    EXPECT_EQ(window.ToolButton->text(), "Lesen");
    EXPECT_EQ(window.Button->text(), "Abbrechen");
    EXPECT_EQ(window.Combo->itemText(0), "KEINE");
    EXPECT_EQ(window.Combo->itemText(1), "Sperren");
    EXPECT_EQ(window.Combo->itemText(2), "Program&Verify Disable");
    EXPECT_EQ(window.Combo->count(), 3);
    EXPECT_EQ(window.Combo->currentIndex(), 1);
    EXPECT_EQ(window.EditableCombo->itemText(1), "Andere");
    EXPECT_EQ(window.EditableCombo->currentIndex(), 0);
    EXPECT_EQ(window.EditableCombo->currentText(), "typed") << "the edit text is never translated";
    EXPECT_EQ(window.List->item(1)->text(), "Zwei");
    EXPECT_EQ(window.List->currentRow(), 1);
    EXPECT_EQ(window.Status.Panels, (QList<QString>{"Bereit", ""}));
    EXPECT_EQ(window.Group->title(), "Sicherung");
    EXPECT_EQ(window.RadioGroup->title(), "Modus");
    EXPECT_EQ(window.PageRadio->text(), "Seite");
    EXPECT_TRUE(window.PageRadio->isChecked());
    EXPECT_EQ(window.Check->text(), "Vergleichen");
    EXPECT_EQ(window.OpenDlg.Filter, "Intel-Hex(*.hex)|*.hex");
}

TEST_F(QtFormComponentsTest, ReportsPropertiesAsTheLogicExpectsThem) {
    SampleWindow window;
    std::vector<FormComponent*> list = window.Components.Components();
    ASSERT_EQ(list.size(), 17u);
    EXPECT_EQ(window.Components.Name(), "MainForm");
    EXPECT_EQ(window.Components.Font(), (FontSpec{"Liberation Sans", 9, CharsetShiftJis}));

    FormComponent* panel = list[2];
    EXPECT_EQ(panel->Kind(), ComponentKind::Panel);
    EXPECT_EQ(panel->Caption(), "");
    panel->SetCaption("Panel text");
    EXPECT_EQ(window.Panel->property("caption").toString(), "Panel text");

    FormComponent* separator = list[5];
    EXPECT_EQ(separator->Caption(), "-");
    separator->SetCaption("x");
    EXPECT_TRUE(window.Separator->isSeparator());
    EXPECT_EQ(separator->Caption(), "-");

    FormComponent* toolSeparator = list[7];
    EXPECT_EQ(toolSeparator->Kind(), ComponentKind::ToolButton);
    EXPECT_EQ(toolSeparator->Name(), "ToolButton1");
    EXPECT_EQ(toolSeparator->Caption(), "ToolButton1");

    EXPECT_TRUE(list[0]->ParentFont());
    EXPECT_FALSE(list[1]->ParentFont());
    // A label with its own font but no character set of its own shows its form's.
    window.Form.setProperty("charset", 0);
    EXPECT_EQ(list[1]->Font(), (FontSpec{"Liberation Mono", 11, 0}));

    // A tool button's hint is its action's status tip, not the tool tip that repeats its text.
    EXPECT_EQ(list[6]->Hint(), "");

    // An object that does not fit its kind is left alone.
    QtFormComponents other(&window.Form);
    other.AddWidget(ComponentKind::Label, window.Check);
    EXPECT_EQ(other.Components().front()->Kind(), ComponentKind::Other);
}

}  // namespace
