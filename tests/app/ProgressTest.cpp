// What the window shows while a command runs and when it ends: the step, the percentage and the
// time left from the rate so far; nothing of a finished command once it has ended; "Read End"
// with the time taken where a Read says nothing else; and a word before a Program of hours.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QToolButton>
#include <functional>
#include <memory>
#include <random>

#include "WindowFixture.h"
#include "app/CommandProgress.h"
#include "app/MainStatusBar.h"
#include "app/ProgramDuration.h"
#include "commands/ProgramSettings.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

// Bracketed, so that a text shown untranslated stands out.
std::string Bracketed(const std::string& english) { return "[" + english + "]"; }

class CommandProgressTest : public testing::Test {
protected:
    void SetUp() override { SetProgramClock(&Clock); }
    void TearDown() override { SetProgramClock(nullptr); }

    void After(double seconds, int position) {
        Clock.Advance(static_cast<std::int64_t>(seconds * 1e6));
        Progress.SetPosition(position);
    }

    VirtualClock Clock;
    CommandProgress Progress{Bracketed};
};

TEST_F(CommandProgressTest, TheStepNamesTheModeAndTheMemory) {
    struct Case {
        const char* Mode;
        const char* Memory;  // nullptr: none in transfer
        const char* Step;
    };
    const Case cases[] = {
        {"Read Device", "CodeMemory", "[Reading code memory]"},
        {"Read Device", "DataMemory", "[Reading EEPROM]"},
        {"Program Device", "CodeMemory", "[Writing code memory]"},
        {"Program Device", "DataMemory", "[Writing EEPROM]"},
        {"Verify Device", "CodeMemory", "[Verifying code memory]"},
        {"Verify Device", "DataMemory", "[Verifying EEPROM]"},
        {"Blank Check", "CodeMemory", "[Blank-checking code memory]"},
        {"Blank Check", "DataMemory", "[Blank-checking EEPROM]"},
        {"Program Device", nullptr, "[Program Device]"},
        // Pairs it does not know show the mode as it came.
        {"Detecting", "CodeMemory", "[Detecting]"},
        {"Program Device", "Fuses", "[Program Device]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + (c.Memory ? c.Memory : "-"));
        Progress.SetMode(Bracketed(c.Mode));
        if (c.Memory) Progress.SetMemory(Bracketed(c.Memory));
        EXPECT_EQ(Progress.StepText(), c.Step);
    }
    // A new mode has no memory in transfer yet: the verify after a write is not "Verifying
    // EEPROM" before it has begun.
    Progress.SetMode(Bracketed("Program Device"));
    Progress.SetMemory(Bracketed("DataMemory"));
    Progress.SetMode(Bracketed("Verify Device"));
    EXPECT_EQ(Progress.StepText(), "[Verify Device]");
    Progress.Clear();
    EXPECT_EQ(Progress.StepText(), "");
}

TEST_F(CommandProgressTest, PercentageAndTimeLeftFromTheRateSoFar) {
    EXPECT_EQ(Progress.PercentText(), "");
    Progress.SetMode(Bracketed("Program Device"));
    Progress.SetMemory(Bracketed("CodeMemory"));
    Progress.SetMaximum(1000);
    EXPECT_EQ(Progress.PercentText(), "0.0%");

    // Entering programming mode takes its time before the first byte: the rate leaves it out.
    After(5, 1);
    EXPECT_EQ(Progress.TimeLeftText(), "");
    After(0.5, 51);
    EXPECT_EQ(Progress.PercentText(), "5.1%");
    EXPECT_EQ(Progress.TimeLeftText(), "") << "half a second says too little";
    After(1.5, 201);  // 200 bytes in 2 s: 799 left take 8 s
    EXPECT_EQ(Progress.TimeLeftText(), "[8 s left]");
    After(2, 300);  // slower now: 299 bytes in 4 s
    EXPECT_EQ(Progress.PercentText(), "30.0%");
    EXPECT_EQ(Progress.TimeLeftText(), "[9 s left]");

    // A new memory, or the bar back at 0, starts over.
    Progress.SetMemory(Bracketed("DataMemory"));
    EXPECT_EQ(Progress.PercentText(), "0.0%");
    EXPECT_EQ(Progress.TimeLeftText(), "");
    Progress.SetMaximum(100);
    After(0.1, 1);
    After(2, 11);
    EXPECT_EQ(Progress.TimeLeftText(), "[18 s left]");
    After(0.1, 0);
    EXPECT_EQ(Progress.TimeLeftText(), "");
    // Past the maximum: done, not more than done.
    After(3, 150);
    EXPECT_EQ(Progress.PercentText(), "100.0%");

    Progress.Clear();
    EXPECT_EQ(Progress.PercentText(), "");
    EXPECT_EQ(Progress.TimeLeftText(), "");
}

TEST(DurationText, SecondsMinutesAndHours) {
    EXPECT_EQ(DurationText(0), "0 s");
    EXPECT_EQ(DurationText(12'400'000), "12 s");
    EXPECT_EQ(DurationText(59'600'000), "1:00");
    EXPECT_EQ(DurationText(65'000'000), "1:05");
    EXPECT_EQ(DurationText(3'599'000'000), "59:59");
    EXPECT_EQ(DurationText(7'265'000'000), "2:01:05");
    EXPECT_EQ(DurationText(-5), "0 s");
    EXPECT_EQ(DurationText(340'000, true), "0.3 s");
    EXPECT_EQ(DurationText(12'340'000, true), "12.3 s");
    EXPECT_EQ(DurationText(75'000'000, true), "1:15");
}

// The model behind the warning: the orders of magnitude that matter, for a full ATmega328P.
TEST(ExpectedProgramSeconds, TheLineAndTheWayDecideTheOrderOfMagnitude) {
    const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    TDeviceParams device = LoadDeviceSection(deviceIni, "ATmega328P");
    std::vector<std::uint8_t> code(static_cast<std::size_t>(device.CodeMemory));
    std::vector<std::uint8_t> eeprom(static_cast<std::size_t>(device.DataMemory));
    std::mt19937 random(7);
    for (auto* image : {&code, &eeprom})
        for (std::uint8_t& byte : *image) byte = static_cast<std::uint8_t>(random() % 255);
    const ProgramWork full = ProgramWorkOf(device, ProgramSettings{}, code, eeprom);
    EXPECT_EQ(full.Loads, device.CodeMemory + device.DataMemory);
    EXPECT_EQ(full.Reads, 2 * (device.CodeMemory + device.DataMemory));  // blank check and verify

    constexpr double Minute = 60, Hour = 3600;
    EXPECT_GT(ExpectedProgramSeconds(full, LineKind::UsbSerial, false), 2 * Hour);
    EXPECT_GT(ExpectedProgramSeconds(full, LineKind::UsbSerial, true), 30 * Minute);
    EXPECT_GT(ExpectedProgramSeconds(full, LineKind::FtdiAdapter, false), Hour);
    EXPECT_LT(ExpectedProgramSeconds(full, LineKind::FtdiAdapter, true), Minute);
    EXPECT_LT(ExpectedProgramSeconds(full, LineKind::SystemSerial, false), LongProgramSeconds);
    EXPECT_EQ(ExpectedProgramSeconds(full, LineKind::Simulator, false), 0);

    // A small program on an erased chip loads its pages only.
    std::fill(code.begin() + 1000, code.end(), 0xFF);
    std::fill(eeprom.begin(), eeprom.end(), 0xFF);
    const ProgramWork small = ProgramWorkOf(device, ProgramSettings{}, code, eeprom);
    EXPECT_EQ(small.Loads, 1024);  // eight 128-byte pages
    EXPECT_LT(ExpectedProgramSeconds(small, LineKind::UsbSerial, false), ExpectedProgramSeconds(full, LineKind::UsbSerial, false) / 2);

    EXPECT_EQ(LineKindOfPort("/dev/ttyUSB0"), LineKind::UsbSerial);
    EXPECT_EQ(LineKindOfPort("/dev/ttyACM1"), LineKind::UsbSerial);
    EXPECT_EQ(LineKindOfPort("/dev/ttyS0"), LineKind::SystemSerial);
    EXPECT_EQ(LineKindOfPort("FTDI FT232R A12345"), LineKind::FtdiAdapter);
    EXPECT_EQ(LineKindOfPort("simulator"), LineKind::Simulator);
    EXPECT_EQ(LineKindOfPort("Simulator (no chip)"), LineKind::Simulator);
}

// A message box that also notes what the window showed at the moment it came up.
class ShowingRecorder final : public MessageBoxSink {
public:
    void Show(const std::string& text) override {
        Messages.push_back(text);
        if (OnShow) OnShow();
    }
    bool Ask(const std::string& text) override {
        Questions.push_back(text);
        return false;
    }
    std::vector<std::string> Messages;
    std::vector<std::string> Questions;
    std::function<void()> OnShow;
};

class ProgressWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartWindow(true);
        ChooseDevice("ATmega328P");
        Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
        ASSERT_EQ(Form->ComPortText(), "Simulator");
        for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    }

    struct Shown {
        QString Step, TimeLeft, Percent;
        int Bar = 0;
    };
    Shown Now() const {
        return {Form->ModeLbl->text(), Form->ProgLbl->text(),
                Form->ProgBar->isTextVisible() ? Form->ProgBar->text() : QString(), Form->ProgBar->value()};
    }
};

TEST_F(ProgressWindowTest, ACommandShowsItsStepPercentageAndTimeLeftAndNothingOnceEnded) {
    // Halfway through the code write of a Program in the classic sequence (a pause after every
    // byte: half a minute of the chip's time).
    Shown halfway;
    QObject::connect(Form->ProgBar, &QProgressBar::valueChanged, Form.get(), [&](int value) {
        if (halfway.Step.isEmpty() && Form->ModeLbl->text() == "Writing code memory" && value >= DeviceParams.CodeMemory / 2)
            halfway = Now();
    });
    ShowingRecorder recorder;
    SetMessageBoxSink(&recorder);
    std::vector<Shown> atMessage;
    recorder.OnShow = [&] { atMessage.push_back(Now()); };

    Form->ProgBtn->click();
    ASSERT_EQ(recorder.Messages, std::vector<std::string>{"Program End (fuses left as they were)"});
    EXPECT_EQ(halfway.Step, "Writing code memory");
    EXPECT_EQ(halfway.Percent, "50.0%");
    EXPECT_TRUE(QRegularExpression("^\\d+ s left$").match(halfway.TimeLeft).hasMatch()) << halfway.TimeLeft.toStdString();
    // The finished command's step, time and bar are gone before its message comes up.
    ASSERT_EQ(atMessage.size(), 1u);
    EXPECT_EQ(atMessage[0].Step, "");
    EXPECT_EQ(atMessage[0].TimeLeft, "");
    EXPECT_EQ(atMessage[0].Percent, "");
    EXPECT_EQ(atMessage[0].Bar, Form->ProgBar->minimum());

    EXPECT_EQ(Now().Step, "");

    // Nor do they stand during a command that shows none of its own.
    Form->mnDetect->trigger();
    ASSERT_EQ(recorder.Messages.size(), 2u);
    EXPECT_EQ(recorder.Messages[1].rfind("Device detected", 0), 0u) << recorder.Messages[1];
    EXPECT_EQ(atMessage[1].Step, "");
    EXPECT_EQ(atMessage[1].Percent, "");
    SetMessageBoxSink(&Recorder);
}

// A Read that worked says nothing in a box; the status bar says that it ended, and in how long
// on the program clock. The next command takes the note away, and a failed Read has none.
TEST_F(ProgressWindowTest, ReadEndIsInTheStatusBarWithTheTimeTaken) {
    EXPECT_EQ(Form->StatusBar->Note(), "");
    Form->ReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_TRUE(QRegularExpression("^Read End \\(\\d+\\.\\d s\\)$").match(Form->StatusBar->Note()).hasMatch())
        << Form->StatusBar->Note().toStdString();

    Form->VerifyBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Verify OK"});
    EXPECT_EQ(Form->StatusBar->Note(), "");

    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator (no chip)"));
    Form->ReadBtn->click();
    EXPECT_EQ(Recorder.Messages.size(), 2u);
    EXPECT_EQ(Form->StatusBar->Note(), "");
}

// Before a Program expected to take more than a few minutes: how long, the ways out, and the
// choice not to start it. Nothing reaches the line before the answer.
TEST_F(ProgressWindowTest, ALongProgramIsToldBeforeItStarts) {
    Ports = {"/dev/ttyUSB0", "/dev/ttyS0"};
    Form->FillPortList();
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("/dev/ttyUSB0"));
    ASSERT_EQ(Form->ComPortText(), "/dev/ttyUSB0");
    const std::string fastWay = "Fast transfers (Tool > Configuration) make it several times faster.";
    const std::string ftdiWay = "An FTDI adapter (FT232R and others), chosen by its \"FTDI\" entry in the port list, "
                                "makes it a matter of seconds to a few minutes, with Fast transfers on.";

    Form->ProgBtn->click();  // answered No
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    const std::string& question = Recorder.Questions[0];
    EXPECT_TRUE(QRegularExpression("^This Program is expected to take about \\d+(\\.5)? hours on this port\\.\\n")
                    .match(QString::fromStdString(question))
                    .hasMatch())
        << question;
    EXPECT_NE(question.find("\n" + fastWay + "\n" + ftdiWay + "\n\nStart it anyway?"), std::string::npos) << question;
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(Ttys.Opens, 0);

    // With fast transfers on, the adapter is the way left.
    Config->chFastTransfers->setChecked(true);
    Form->ProgBtn->click();
    ASSERT_EQ(Recorder.Questions.size(), 2u);
    EXPECT_EQ(Recorder.Questions[1].find(fastWay), std::string::npos);
    EXPECT_NE(Recorder.Questions[1].find(ftdiWay), std::string::npos);

    EXPECT_EQ(Ttys.Opens, 0);

    // The Simulator takes no time of its own, whatever the image: nothing to tell (the ports
    // whose Programs are short are the model's to say, above: a test opens no real port).
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Questions.size(), 2u);
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Program End (fuses left as they were)"});
}

}  // namespace
