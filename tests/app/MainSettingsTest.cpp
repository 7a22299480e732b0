// The port list and the device and port kept in "MainSetting" of the settings file.
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>

#include "WindowFixture.h"
#include "app/MainStatusBar.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "platform/IniFile.h"

namespace {

using MainSettingsTest = WindowFixture;

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

TEST_F(MainSettingsTest, PortListIsSortedWithoutRegardToCaseWithTheSimulatorSortedIn) {
    struct Case {
        std::vector<std::string> System;
        QStringList Shown;
    };
    const Case cases[] = {
        {{"COM3", "COM1", "COM10"}, {"COM1", "COM10", "COM3", "Simulator", "Simulator (no chip)"}},
        {{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0"}, {"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyUSB0", "Simulator", "Simulator (no chip)"}},
        {{"tty9", "SIM", "simz", "Sima"}, {"SIM", "Sima", "Simulator", "Simulator (no chip)", "simz", "tty9"}},
        {{}, {"Simulator", "Simulator (no chip)"}},
    };
    StartWindow();
    for (const Case& c : cases) {
        Ports = c.System;
        Form->FillPortList();
        EXPECT_EQ(Items(Form->ComPort), c.Shown);
        EXPECT_EQ(Form->ComPort->currentIndex(), 0);
    }
}

TEST_F(MainSettingsTest, PortSelectorShowsWholeDevicePathsAndKeepsTheControlsApart) {
    StartWindow();
    Form->show();
    const QRect comPorts = Form->ComPort->geometry();
    const QRect device = Form->DeviceName->geometry();
    const std::string longPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0";
    for (const std::vector<std::string>& system :
         {std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0"}, std::vector<std::string>{"/dev/ttyACM10"},
          std::vector<std::string>{longPath}}) {
        Ports = system;
        Form->FillPortList();
        // The selector sizes itself again a moment after its items change: the places must hold
        // after that too.
        QTest::qWait(100);
        // Whole where they fit within the selector's widest; the long path is cut.
        for (const std::string& port : system) {
            if (port == longPath) continue;
            EXPECT_GT(Form->ComPort->width(),
                      QFontMetrics(Form->ComPort->font()).horizontalAdvance(QString::fromStdString(port)))
                << port;
        }
        // Left to right without overlapping: ports, the device label, devices, the progress display.
        EXPECT_LT(Form->ComPort->geometry().right(), Form->Label1->x());
        EXPECT_LT(Form->Label1->geometry().right(), Form->DeviceName->x());
        EXPECT_LT(Form->DeviceName->geometry().right(), Form->ProgLbl->x());
        EXPECT_LT(Form->DeviceName->geometry().right(), Form->ModeLbl->x());
        EXPECT_LE(Form->ProgBar->geometry().right(), Form->width());
    }
    // A list of short names puts everything back where it was.
    Ports = {"COM3", "COM1", "COM10"};
    Form->FillPortList();
    QTest::qWait(100);
    EXPECT_EQ(Form->ComPort->geometry(), comPorts);
    EXPECT_EQ(Form->DeviceName->geometry(), device);
}

// The device selector grows to its longest name as the port selector does: "ATmega328P" must
// not show as "ATmega328I". What is right of it moves along and stays in the window.
TEST_F(MainSettingsTest, DeviceSelectorShowsWholeNamesAndKeepsTheControlsApart) {
    Ports = {"/dev/ttyACM10"};
    for (const char* longest : {"ATmega328P", "AT90USB1286", "A very long device name indeed"}) {
        SCOPED_TRACE(longest);
        WriteFile("Device.ini", std::string("[ATtiny13]\n[") + longest + "]\n[AT90S1200]\n");
        StartWindow();
        Form->show();
        QTest::qWait(100);  // past the selector's own resizing after its items changed
        // As wide as the selector asks to be to show its longest name, up to a limit.
        const int wanted = std::min(Form->DeviceName->sizeHint().width(), 200);
        EXPECT_GE(Form->DeviceName->width(), wanted);
        EXPECT_LT(Form->Label1->geometry().right(), Form->DeviceName->x());
        EXPECT_LT(Form->DeviceName->geometry().right(), Form->ProgLbl->x());
        EXPECT_LT(Form->DeviceName->geometry().right(), Form->ModeLbl->x());
        EXPECT_LE(Form->ProgBar->geometry().right(), Form->width());
        StopWindow();
    }
}

// A Device.ini saved as Windows-1252: the entry shows the name readable and selects its own
// section, never the built-in record; the saved selection finds it again.
TEST_F(MainSettingsTest, ASectionNameInWindows1252SelectsItsOwnSection) {
    WriteFile("Device.ini", "[ATtiny13]\nCodeMemory=1024\n[Ger\xE4t]\nCodeMemory=2048\nSignature=$1E,$91,$0A\n");
    StartWindow();
    ASSERT_EQ(Form->DeviceName->count(), 2);
    const QString shown = QString::fromUtf8("Ger\xC3\xA4t");
    EXPECT_EQ(Form->DeviceName->itemText(1), shown);
    ChooseDevice(shown);
    EXPECT_EQ(StatusText(0), shown);
    EXPECT_EQ(DeviceParams.CodeMemory, 2048);
    EXPECT_EQ(StatusText(3), "0A911E");
    StopWindow();
    EXPECT_EQ(IniFile(Dir / "pelorix.ini").ReadString("MainSetting", "Device", ""), "Ger\xE4t");

    DeviceParams = TDeviceParams{};
    StartWindow();
    EXPECT_EQ(Form->DeviceName->currentText(), shown);
    EXPECT_EQ(CodeBuffer.size(), 2048u);
    StopWindow();

    // Device.ini saved again as UTF-8: the saved name still finds its device.
    WriteFile("Device.ini", "[ATtiny13]\n[Ger\xC3\xA4t]\nCodeMemory=4096\n");
    StartWindow();
    EXPECT_EQ(Form->DeviceName->currentText(), shown);
    EXPECT_EQ(CodeBuffer.size(), 4096u);
}

// Files in the places of Device.ini or the language file that cannot be such files are named in
// a message; the program starts all the same, English and with the built-in device.
TEST_F(MainSettingsTest, ADeviceIniOrLanguageFileThatIsAFolderIsNamed) {
    RemoveDeviceIni();
    std::filesystem::create_directory(Dir / "Device.ini");
    std::filesystem::create_directory(Dir / "language.enu");
    StartWindow();
    EXPECT_EQ(Recorder.Messages,
              (std::vector<std::string>{(Dir / "language.enu").string() + ": this is a folder, not a file",
                                        (Dir / "Device.ini").string() + ": this is a folder, not a file"}));
    EXPECT_EQ(Form->DeviceName->count(), 0);
    EXPECT_EQ(CodeBuffer.size(), 1024u);
}

TEST_F(MainSettingsTest, SavedPortIsFoundWithoutRegardToCase) {
    WriteFile("pelorix.ini", "[MainSetting]\nPort=com3\n");
    StartWindow();
    EXPECT_EQ(Form->ComPort->currentText(), "COM3");
}

TEST_F(MainSettingsTest, SavedDeviceIsFoundWithoutRegardToCaseAndLoaded) {
    WriteFile("pelorix.ini", "[mainsetting]\ndevice=atmega8\nport=NoSuchPort\n");
    StartWindow();
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega8");
    EXPECT_EQ(StatusText(0), "ATmega8");
    EXPECT_EQ(CodeBuffer.size(), 8192u);
    // A port that no longer exists leaves the first one selected.
    EXPECT_EQ(Form->ComPort->currentText(), "COM1");
}

TEST_F(MainSettingsTest, UnknownSavedDeviceReloadsTheSelectedOne) {
    WriteFile("pelorix.ini", "[MainSetting]\nDevice=NoSuchChip\n");
    StartWindow();
    EXPECT_EQ(Form->DeviceName->currentIndex(), 0);
    EXPECT_EQ(StatusText(0), "AT90S1200");
    // LoadMainSettings loads the selected device again, erasing what the image held.
    CodeBuffer[0] = 0x00;
    Form->LoadMainSettings();
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    EXPECT_EQ(Form->DeviceName->currentIndex(), 0);
    EXPECT_TRUE(Recorder.Messages.empty());
}

TEST_F(MainSettingsTest, SavedDeviceWithAnEmptyDeviceListLoadsNothing) {
    WriteFile("Device.ini", "");
    WriteFile("pelorix.ini", "[MainSetting]\nDevice=ATmega8\n");
    StartWindow();
    EXPECT_EQ(Form->DeviceName->count(), 0);
    EXPECT_EQ(DeviceParams.CodeMemory, 1024);
    EXPECT_EQ(CodeBuffer.size(), 1024u);
    EXPECT_TRUE(StatusText(0).isEmpty());
}

TEST_F(MainSettingsTest, SelectionsSurviveARestart) {
    StartWindow();
    ChooseDevice("ATmega16");
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    StopWindow();
    const IniFile settings(Dir / "pelorix.ini");
    EXPECT_EQ(settings.ReadString("MainSetting", "Device", "?"), "ATmega16");
    EXPECT_EQ(settings.ReadString("MainSetting", "Port", "?"), "Simulator");

    DeviceParams = TDeviceParams{};
    StartWindow();
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega16");
    EXPECT_EQ(Form->ComPort->currentText(), "Simulator");
    EXPECT_EQ(CodeBuffer.size(), 16384u);
}

// The programmer selector: the serial cable by default, the user's choice saved by the name
// pelorix-cli's -c takes and restored at the next start; a name no kind has leaves the cable.
TEST_F(MainSettingsTest, TheProgrammerKindIsTheCableByDefaultAndSurvivesARestart) {
    StartWindow();
    ASSERT_NE(Form->cbProgrammer, nullptr);
    EXPECT_EQ(Form->cbProgrammer->currentText(), "Serial cable");
    EXPECT_EQ(Form->cbProgrammer->toolTip(), "Programmer");
    EXPECT_EQ(Form->cbProgrammer->count(), 5);
    // It lives in the status bar: the window keeps the design's size.
    EXPECT_EQ(Form->cbProgrammer->parentWidget(), static_cast<QWidget*>(Form->StatusBar));
    EXPECT_EQ(Form->size(), QSize(612, 562));
    Form->cbProgrammer->setCurrentIndex(Form->cbProgrammer->findText("FTDI adapter"));
    StopWindow();
    EXPECT_EQ(IniFile(Dir / "pelorix.ini").ReadString("MainSetting", "Programmer", "?"), "ftdi");

    StartWindow();
    EXPECT_EQ(Form->cbProgrammer->currentText(), "FTDI adapter");
    StopWindow();

    WriteFile("pelorix.ini", "[MainSetting]\nProgrammer=stk600\n");
    StartWindow();
    EXPECT_EQ(Form->cbProgrammer->currentText(), "Serial cable");
    // Like the port, it cannot change while the chip is held.
    Form->SetEnabled(false);
    EXPECT_FALSE(Form->cbProgrammer->isEnabled());
    Form->SetEnabled(true);
    EXPECT_TRUE(Form->cbProgrammer->isEnabled());
}

// With no port saved: the classic cable's /dev/ttyS0 where it is listed, else the first FTDI
// adapter, else the first entry; only listed ports (those that exist) are candidates.
TEST_F(MainSettingsTest, FirstStartSelectsTheClassicPortElseAnFtdiAdapterElseTheFirstListed) {
    struct Case {
        std::vector<std::string> System;
        QString Selected;
    };
    const Case cases[] = {
        {{"/dev/ttyUSB0", "FTDI FT232R A1", "/dev/ttyS0", "/dev/ttyACM0"}, "/dev/ttyS0"},
        {{"/dev/ttyUSB0", "FTDI FT232R B2", "FTDI FT232R A1", "/dev/ttyACM0", "/dev/ttyS1"}, "FTDI FT232R A1"},
        {{"/dev/ttyUSB1", "/dev/ttyS10", "/dev/ttyACM0"}, "/dev/ttyACM0"},
        {{}, "Simulator"},
    };
    for (const Case& c : cases) {
        Ports = c.System;
        StartWindow();
        EXPECT_EQ(Form->ComPort->currentText(), c.Selected);
        StopWindow();
        std::filesystem::remove(Dir / "pelorix.ini");
    }
}

TEST_F(MainSettingsTest, NoPortSelectedSavesAnEmptyPortAndTheNextStartTakesTheFirst) {
    StartWindow();
    Form->ComPort->setCurrentIndex(-1);
    StopWindow();
    EXPECT_EQ(IniFile(Dir / "pelorix.ini").ReadString("MainSetting", "Port", "?"), "");
    StartWindow();
    EXPECT_EQ(Form->ComPort->currentText(), "COM1");
}

TEST_F(MainSettingsTest, SettingsThatCannotBeWrittenAreLostQuietly) {
    std::filesystem::create_directory(Dir / "pelorix.ini");
    StartWindow();
    Form->SaveMainSettings();
    EXPECT_TRUE(std::filesystem::is_directory(Dir / "pelorix.ini"));
    EXPECT_TRUE(Recorder.Messages.empty());
}

}  // namespace
