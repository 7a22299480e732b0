// The main window: its controls, the device list and selection, the images and their views.
#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

#include "WindowFixture.h"
#include "app/FileFilters.h"
#include "app/MainStatusBar.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "platform/IniFile.h"

namespace {

// A filter as the language file records it untranslated.
std::string FilterEntry(const char* filter) { return std::string(filter) + "=" + filter + "\n"; }

using MainWindowTest = WindowFixture;

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") + action->objectName() : action->text());
    return texts;
}

TEST_F(MainWindowTest, FormControlsMenuAndDialogSettingsAreTheDesign) {
    StartWindow();
    EXPECT_EQ(Form->objectName(), "MainForm");
    EXPECT_EQ(Form->windowTitle(), "Pelorix KX4");
    EXPECT_EQ(Form->size(), QSize(612, 562));
    EXPECT_EQ(Form->font().family(), "IPAPGothic");
    EXPECT_EQ(Form->font().pointSize(), 9);
    EXPECT_EQ(Form->property("charset").toInt(), 128);

    // Tool bar: six command buttons with the separator after the third, then Stop.
    QStringList toolBar;
    for (QAction* action : Form->ToolBar1->actions()) {
        if (action->isSeparator()) {
            toolBar << action->objectName();
        } else if (auto* button = qobject_cast<QToolButton*>(Form->ToolBar1->widgetForAction(action))) {
            toolBar << button->objectName() + "=" + button->text();
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            // The icons are SVG: without Qt's SVG plugin (libqt6svg6) they would stay empty.
            const QImage icon = button->icon().pixmap(24, 24).toImage();
            EXPECT_FALSE(icon.isNull()) << button->objectName().toStdString();
            EXPECT_GT(OpaquePixels(icon), 24) << button->objectName().toStdString();
        }
    }
    EXPECT_EQ(toolBar, QStringList({"ReadBtn=Read", "ProgBtn=Program", "VerifyBtn=Verify", "ToolButton1",
                                    "BuffClrBtn=BuffClear", "DevEraseBtn=DevErase", "BlankCheckBtn=BlankCheck",
                                    "StopSeparator", "StopBtn=Stop"}));

    EXPECT_EQ(Form->Panel1->height(), 37);
    EXPECT_FALSE(Form->ComPort->isEditable());
    EXPECT_FALSE(Form->DeviceName->isEditable());
    EXPECT_EQ(Form->Label1->text(), "Device");
    EXPECT_TRUE(Form->ModeLbl->text().isEmpty());
    EXPECT_TRUE(Form->ProgLbl->alignment() & Qt::AlignRight);
    EXPECT_EQ(Form->ProgBar->minimum(), 0);
    EXPECT_EQ(Form->ProgBar->maximum(), 100);

    for (const QPlainTextEdit* view : {Form->Memo, Form->DMemo}) {
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_EQ(view->font().family(), "Courier New");
        EXPECT_EQ(view->font().pixelSize(), 12);
        // fontconfig stands Liberation Mono in for Courier New (fonts-liberation).
        EXPECT_EQ(QFontInfo(view->font()).family(), "Liberation Mono");
    }
    EXPECT_EQ(Form->Splitter1->orientation(), Qt::Vertical);
    EXPECT_EQ(Form->Splitter1->widget(0), Form->Memo);
    EXPECT_EQ(Form->Splitter1->widget(1), Form->DMemo);

    ASSERT_EQ(Form->StatusBar->PanelCount(), 4);
    const int widths[] = {150, 50, 50, 50};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Form->StatusBar->findChild<QLabel*>(QStringLiteral("StatusBarPanel%1").arg(i))->width(), widths[i]);

    // The design's items, "..." on those that open a window, and the desktop's Reload, Recent
    // Files and Help menu.
    EXPECT_EQ(Form->File1->title(), "&File");
    EXPECT_EQ(ActionTexts(Form->File1),
              QStringList({"&Load Code Memory Data...", "Load &EEPROM Data...", "&Reload", "Recent &Files",
                           "&Save Code Memory Data...", "S&ave EEPROM Data...", "Open &Device File...", "-N3",
                           "E&xit"}));
    EXPECT_EQ(Form->Tool1->title(), "Tool");
    EXPECT_EQ(ActionTexts(Form->Tool1),
              QStringList({"&Read", "&Program", "&Verify", "-N2", "&Buffer Clear", "&DeviceErase", "Blan&k Check",
                           "De&tect Device", "Pr&oduction...", "-N1", "&Configuration..."}));
    EXPECT_EQ(Form->Help1->title(), "&Help");
    EXPECT_EQ(ActionTexts(Form->Help1), QStringList({"&User Guide", "&About Pelorix"}));

    EXPECT_EQ(Form->OpenDlg.Filter, OpenCodeFilter);
    EXPECT_EQ(Form->EpOpenDlg.Filter, OpenEepromFilter);
    EXPECT_EQ(Form->SaveCodeDlg.Filter, SaveCodeFilter);
    EXPECT_EQ(Form->SaveCodeDlg.DefaultExt, "hex");
    EXPECT_EQ(Form->SaveDataDlg.Filter, SaveEepromFilter);
    EXPECT_EQ(Form->SaveDataDlg.DefaultExt, "eep");
}

TEST_F(MainWindowTest, StartLoadsTheFirstDeviceOfDeviceIni) {
    WriteFile("Device.ini", "[First]\nSignature=$1E,$93,$07\nCodeMemory=2048\n[Second]\n");
    StartWindow();
    ASSERT_EQ(Form->DeviceName->count(), 2);
    EXPECT_EQ(Form->DeviceName->itemText(0), "First");
    EXPECT_EQ(Form->DeviceName->itemText(1), "Second");
    EXPECT_EQ(Form->DeviceName->currentIndex(), 0);
    EXPECT_EQ(StatusText(0), "First");
    EXPECT_EQ(StatusText(1), "2048");
    EXPECT_EQ(StatusText(2), "64");
    EXPECT_EQ(StatusText(3), "07931E");
    EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(2048, 0xFF));
    EXPECT_EQ(DataBuffer, std::vector<std::uint8_t>(64, 0xFF));
    EXPECT_EQ(LineCount(Form->Memo->toPlainText()), 128);
    EXPECT_EQ(LineCount(Form->DMemo->toPlainText()), 4);
}

TEST_F(MainWindowTest, WithoutDeviceIniTheBuiltInDeviceHasImagesAndViews) {
    RemoveDeviceIni();
    StartWindow();
    EXPECT_EQ(Form->DeviceName->count(), 0);
    EXPECT_EQ(CodeBuffer.size(), 1024u);
    EXPECT_EQ(DataBuffer.size(), 64u);
    const QString code = Form->Memo->toPlainText();
    EXPECT_EQ(LineCount(code), 64);
    EXPECT_TRUE(code.section('\n', 63, 63).startsWith("003F0: FF"));
    const QString data = Form->DMemo->toPlainText();
    EXPECT_EQ(LineCount(data), 4);
    EXPECT_TRUE(data.section('\n', 3, 3).startsWith("0030: FF"));
    for (int panel = 0; panel < 4; ++panel) EXPECT_TRUE(StatusText(panel).isEmpty());

    CodeBuffer[5] = 0x12;
    Form->BuffClrBtnClick();
    EXPECT_EQ(CodeBuffer[5], 0xFF);
    EXPECT_TRUE(Recorder.Messages.empty());
}

TEST_F(MainWindowTest, ClearBuffersErasesTheSelectedImagesWithoutRedrawing) {
    struct Case {
        int Selector;
        bool CodeErased;
        bool DataErased;
    };
    StartWindow();
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}}) {
        SCOPED_TRACE(c.Selector);
        std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x00);
        std::fill(DataBuffer.begin(), DataBuffer.end(), 0x00);
        Form->ShowBuffers();
        const QString codeView = Form->Memo->toPlainText();
        const QString dataView = Form->DMemo->toPlainText();

        Form->ClearBuffers(c.Selector);
        EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(1024, c.CodeErased ? 0xFF : 0x00));
        EXPECT_EQ(DataBuffer, std::vector<std::uint8_t>(64, c.DataErased ? 0xFF : 0x00));
        EXPECT_EQ(Form->Memo->toPlainText(), codeView);
        EXPECT_EQ(Form->DMemo->toPlainText(), dataView);
    }
}

TEST_F(MainWindowTest, ChoosingADeviceLoadsItAndErasesTheImages) {
    StartWindow();
    ChooseDevice("ATmega8");
    EXPECT_EQ(StatusText(0), "ATmega8");
    EXPECT_EQ(StatusText(1), "8192");
    EXPECT_EQ(StatusText(2), "512");
    EXPECT_EQ(StatusText(3), "07931E");
    EXPECT_EQ(DeviceParams.CodeMemory, 8192);
    EXPECT_EQ(DeviceParams.DeviceIndex, -1);
    EXPECT_EQ(CodeBuffer.size(), 8192u);
    EXPECT_EQ(LineCount(Form->Memo->toPlainText()), 512);
    EXPECT_EQ(LineCount(Form->DMemo->toPlainText()), 32);

    // The loaded device chosen again is loaded again: both images erased and redrawn.
    CodeBuffer[0] = 0x00;
    DataBuffer[0] = 0x00;
    Form->ShowBuffers();
    ChooseDevice("ATmega8");
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    EXPECT_EQ(DataBuffer[0], 0xFF);
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("00000: FF FF"));
    EXPECT_TRUE(Form->DMemo->toPlainText().startsWith("0000: FF FF"));
}

TEST_F(MainWindowTest, NothingSelectedLoadsNothing) {
    StartWindow();
    CodeBuffer[0] = 0x00;
    Form->DeviceName->setCurrentIndex(-1);
    Form->DeviceNameChange();
    EXPECT_EQ(CodeBuffer[0], 0x00);
    EXPECT_EQ(StatusText(0), "AT90S1200");
}

TEST_F(MainWindowTest, RefusedDeviceKeepsTheLoadedOneAndItsImages) {
    WriteFile("Device.ini",
              "[Good]\nCodeMemory=2048\n[Negative]\nCodeMemory=-16\n[OddPage]\nCodeMemory=2048\nCodePageSize=48\n");
    StartWindow(true);
    for (const char* bad : {"Negative", "OddPage"}) {
        SCOPED_TRACE(bad);
        Recorder.Messages.clear();
        CodeBuffer[7] = 0x42;
        Config->edLFuse->setText("E2");

        ChooseDevice(bad);
        ASSERT_EQ(Recorder.Messages.size(), 1u);
        const TDeviceParams refused = LoadDeviceSection(IniFile(Dir / "Device.ini"), bad);
        EXPECT_EQ(Recorder.Messages[0], *DeviceRefusal(refused));
        EXPECT_EQ(Form->DeviceName->currentText(), "Good");
        EXPECT_EQ(DeviceParams.CodeMemory, 2048);
        EXPECT_EQ(CodeBuffer.size(), 2048u);
        EXPECT_EQ(CodeBuffer[7], 0x42);
        EXPECT_EQ(StatusText(0), "Good");
        EXPECT_EQ(Config->edLFuse->text(), "E2");
    }
    // A device that loads empties the fuse boxes: their values belonged to the other chip.
    ChooseDevice("Good");
    EXPECT_TRUE(Config->edLFuse->text().isEmpty());
}

TEST_F(MainWindowTest, RefusedFirstDeviceLeavesTheBuiltInImagesAndNoSelection) {
    WriteFile("Device.ini", "[Huge]\nCodeMemory=$7FFFFFFF\n[Good]\n");
    StartWindow();
    EXPECT_EQ(Recorder.Messages.size(), 1u);
    EXPECT_EQ(Form->DeviceName->currentIndex(), -1);
    EXPECT_EQ(CodeBuffer.size(), 1024u);
    EXPECT_EQ(LineCount(Form->Memo->toPlainText()), 64);
    ChooseDevice("Good");
    EXPECT_EQ(StatusText(0), "Good");
}

TEST_F(MainWindowTest, EveryByteValueKeepsTheColumnsOfTheView) {
    // Each character must take one cell of the fixed-pitch font: a zero-width or fallback
    // glyph would shift the rest of its line.
    StartWindow();
    for (std::size_t i = 0; i < 256; ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i);
    Form->ShowBuffers();
    const QFontMetrics metrics(Form->Memo->font());
    const QStringList lines = Form->Memo->toPlainText().split('\n');
    const int expected = metrics.horizontalAdvance(QString(74, QLatin1Char('.')));
    for (int line = 0; line < 16; ++line)
        EXPECT_EQ(metrics.horizontalAdvance(lines[line]), expected) << lines[line].toStdString();
}

TEST_F(MainWindowTest, ViewsIgnoreTyping) {
    StartWindow();
    const QString before = Form->Memo->toPlainText();
    QTest::keyClicks(Form->Memo, "00");
    QTest::keyClick(Form->Memo, Qt::Key_Delete);
    EXPECT_EQ(Form->Memo->toPlainText(), before);
}

TEST_F(MainWindowTest, ExceptionInAHandlerBecomesAMessageAndTheWindowGoesOn) {
    StartWindow();
    ActiveFileNameChooser() = [](QWidget*, const FileDialogSetting&, FileDialogMode) -> std::string {
        throw std::runtime_error("dialog failed");
    };
    Form->mnCodeLoad->trigger();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"dialog failed"});
    CodeBuffer[0] = 0x00;
    Form->mnBufClear->trigger();
    EXPECT_EQ(CodeBuffer[0], 0xFF);
}

TEST_F(MainWindowTest, ExitClosesTheWindowButNotWhileTheTargetIsInProgrammingMode) {
    StartWindow();
    Form->show();
    Form->InProgMode = true;
    Form->Exit1->trigger();
    EXPECT_TRUE(Form->isVisible());
    Form->InProgMode = false;
    Form->Exit1->trigger();
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(MainWindowTest, ProgrammerHostReflectsTheWindow) {
    StartWindow();
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("COM10"));
    EXPECT_EQ(Form->ComPortText(), "COM10");
    Form->SetEnabled(false);
    EXPECT_FALSE(Form->Enabled());
    // The controls that start something are disabled, not the window: Stop and the
    // configuration dialog stay usable.
    EXPECT_FALSE(Form->ReadBtn->isEnabled());
    EXPECT_TRUE(Form->isEnabled());
    Form->SetEnabled(true);
    Form->SetModeLbl("Read Device");
    EXPECT_EQ(Form->ModeLbl->text(), "Read Device");
    Form->SetProgLbl("CodeMemory");
    Form->SetProgBarMax(200);
    Form->SetProgBarPosition(50);
    // The step over the bar, the percentage in it; the time left waits for a rate.
    EXPECT_EQ(Form->ModeLbl->text(), "Reading code memory");
    EXPECT_EQ(Form->ProgLbl->text(), "");
    EXPECT_TRUE(Form->ProgBar->isTextVisible());
    EXPECT_EQ(Form->ProgBar->text(), "25.0%");
    EXPECT_EQ(Form->ProgBar->maximum(), 200);
    EXPECT_EQ(Form->ProgBar->value(), 50);
    // A transfer of nothing (no EEPROM) leaves an empty bar, not Qt's endless busy indicator.
    Form->SetProgBarMax(0);
    Form->SetProgBarPosition(0);
    EXPECT_LT(Form->ProgBar->minimum(), Form->ProgBar->maximum());
    EXPECT_EQ(Form->ProgBar->value(), Form->ProgBar->minimum());
    // Without the dialog the options are the defaults.
    const ProgramSettings options = Form->Options();
    EXPECT_TRUE(options.SigCheckOnRead);
    EXPECT_FALSE(options.Protect);
    EXPECT_EQ(Form->FuseText(0), "");
}

}  // namespace

namespace {

using FirstRunTest = WindowFixture;

// Both forms started without a language file write every caption, filter and design font of
// theirs into it, section by section in the order they are first met, ready for a translator.
TEST_F(FirstRunTest, StartWithoutLanguageFileRecordsEveryTextOfBothForms) {
    StartWindow(true);
    std::string written = ReadFile("language.enu");
    written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
    EXPECT_EQ(written,
              "[Form]\n"
              "Pelorix KX4=Pelorix KX4\n"
              "Configuration=Configuration\n"
              "[Font]\n"
              "MainForm::MainForm=IPAPGothic,9,128\n"
              "ConfigForm::ConfigForm=IPAPGothic,9,128\n"
              "[Button]\n"
              "Read=Read\nProgram=Program\nVerify=Verify\nToolButton1=ToolButton1\nBuffClear=BuffClear\n"
              "DevErase=DevErase\nBlankCheck=BlankCheck\nStop=Stop\nCancel=Cancel\nOK=OK\nWrite=Write\n"
              "[Label]\n"
              "Device=Device\nLFuse(hex)=LFuse(hex)\nExFuse(hex)=ExFuse(hex)\nHFuse(hex)=HFuse(hex)\n"
              "Chip clock=Chip clock\n"
              "[Hint]\n"
              "Programmer=Programmer\n"
              "Use it always with a USB serial adapter, and with any cable that works reliably: the same bytes are "
              "read and written with fewer line operations and waits (two line changes per bit, no wait after a "
              "byte loaded into a page, the chip asked until it is ready).=Use it always with a USB serial "
              "adapter, and with any cable that works reliably: the same bytes are read and written with fewer "
              "line operations and waits (two line changes per bit, no wait after a byte loaded into a page, the "
              "chip asked until it is ready).\n"
              "The clock the chip runs on: 1 MHz as most parts leave the factory. An FTDI adapter keeps SCK slow "
              "enough for it; set the crystal's frequency once the fuses select it, and programming through the "
              "adapter goes faster.=The clock the chip runs on: 1 MHz as most parts leave the factory. An FTDI "
              "adapter keeps SCK slow enough for it; set the crystal's frequency once the fuses select it, and "
              "programming through the adapter goes faster.\n"
              "[ComboBox]\n"
              "Serial cable=Serial cable\nFTDI adapter=FTDI adapter\n"
              "NONE=NONE\nProgram Disable=Program Disable\nProgram&Verify Disable=Program&Verify Disable\n"
              "[MenuItem]\n"
              "&File=&File\n&Load Code Memory Data=&Load Code Memory Data\nLoad &EEPROM Data=Load &EEPROM Data\n"
              "&Save Code Memory Data=&Save Code Memory Data\nS&ave EEPROM Data=S&ave EEPROM Data\n"
              "Open &Device File...=Open &Device File...\nE&xit=E&xit\n"
              "Tool=Tool\n&Read=&Read\n&Program=&Program\n&Verify=&Verify\n-=-\n&Buffer Clear=&Buffer Clear\n"
              "&DeviceErase=&DeviceErase\nBlan&k Check=Blan&k Check\nDe&tect Device=De&tect Device\n"
              "Pr&oduction=Pr&oduction\n"
              "&Configuration=&Configuration\n"
              "&Reload=&Reload\nRecent &Files=Recent &Files\n&Help=&Help\n&User Guide=&User Guide\n"
              "&About Pelorix=&About Pelorix\n"
              "[Filter]\n" +
                  FilterEntry(OpenCodeFilter) + FilterEntry(OpenEepromFilter) + FilterEntry(SaveCodeFilter) +
                  FilterEntry(SaveEepromFilter) + FilterEntry(DeviceFileFilter) +
              "[GroupBox]\n"
              "Program=Program\nRead=Read\nVerify=Verify\nFuse=Fuse\nTransfer=Transfer\n"
              "[CheckBox]\n"
              "Chip Erase=Chip Erase\nWriteProgram=WriteProgram\nWriteEEPROM=WriteEEPROM\nVerify=Verify\n"
              "Protect=Protect\nCheck Signature=Check Signature\nBankCheck=BankCheck\nWriteFuse=WriteFuse\n"
              "Fast transfers=Fast transfers\n");
}

}  // namespace
