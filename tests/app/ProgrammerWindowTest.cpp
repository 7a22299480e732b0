// The USBasp's and the Arduino's commands from the window, on their simulated ports: every toolbar
// command and the fuse panel's Read, a Stop during a block, the programmer's own words when the
// chip does not answer, the slow-clock retry told with the outcome, and those words in Japanese.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "chip/SimulatedProgrammers.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "sim/ArduinoIspSketch.h"
#include "sim/SimulatedArduinoIsp.h"
#include "sim/SimulatedUsbAspPort.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

class ProgrammerWindowFixture : public WindowFixture {
protected:
    bool UsbAsp() const { return Kind == ProgrammerKind::UsbAsp; }

    // The window on the device, with the programmer of the test and its simulated port chosen as
    // the user chooses them.
    void Open(const QString& device) {
        StartWindow(true);
        Device = device.toStdString();
        ChooseDevice(device);
        const QString label = UsbAsp() ? "USBasp" : "Arduino as ISP";
        const int kind = Form->cbProgrammer->findText(label);
        ASSERT_GE(kind, 0);
        Form->cbProgrammer->setCurrentIndex(kind);
        emit Form->cbProgrammer->activated(kind);
        const int port = Form->ComPort->findText(UsbAsp() ? SimulatedUsbAspPortName : ArduinoIspSimulatorPortName);
        ASSERT_GE(port, 0);
        Form->ComPort->setCurrentIndex(port);
    }

    VirtualTarget& Chip() {
        if (UsbAsp()) return Form->SimulatedChips().TargetFor(Device, DeviceParams);
        return Form->SimulatedOtherProgrammers().Arduino().BoardFor(Device, DeviceParams).Target();
    }

    // Runs action once, when the running command's step is first stepText and its progress has
    // reached position.
    void WhenStepReaches(const QString& stepText, int position, std::function<void()> action) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(Form->ProgBar, &QProgressBar::valueChanged, Form.get(), [=, this](int value) {
            if (*done || value < position || Form->ModeLbl->text() != stepText || !Form->CommandRunning()) return;
            *done = true;
            action();
        });
    }

    void ExpectChipLetGo() {
        EXPECT_FALSE(Form->InProgMode);
        EXPECT_FALSE(Form->CommandRunning());
        EXPECT_TRUE(Form->ReadBtn->isEnabled());
        EXPECT_FALSE(Chip().InProgrammingMode()) << "the chip runs";
        EXPECT_EQ(Chip().Counters().LostWrites, 0u);
    }

    ProgrammerKind Kind = ProgrammerKind::UsbAsp;
    std::string Device;
};

class ProgrammerWindowTest : public ProgrammerWindowFixture, public ::testing::WithParamInterface<ProgrammerKind> {
protected:
    void SetUp() override {
        ProgrammerWindowFixture::SetUp();
        Kind = GetParam();
    }
};

TEST_P(ProgrammerWindowTest, EveryCommandReachesTheChipThroughTheProgrammer) {
    Open("ATmega328P");
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < DataBuffer.size(); ++i) DataBuffer[i] = static_cast<std::uint8_t>(i * 3 + 2);
    const auto code = CodeBuffer;
    const auto data = DataBuffer;

    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Program End (fuses left as they were)"});
    EXPECT_TRUE(Chip().Flash() == code);
    EXPECT_TRUE(Chip().Eeprom() == data);
    Recorder.Messages.clear();
    Form->VerifyBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Verify OK"});

    Recorder.Messages.clear();
    std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x00);
    std::fill(DataBuffer.begin(), DataBuffer.end(), 0x00);
    Form->ReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_TRUE(CodeBuffer == code);
    EXPECT_TRUE(DataBuffer == data);

    Form->BlankCheckBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Blank Check Error!"});

    // The fuse panel reads through the programmer too.
    Recorder.Messages.clear();
    Config->LFReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(Config->edLFuse->text().toStdString(), [&] {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", Chip().Fuses()[0]);
        return std::string(text);
    }());

    Form->DevEraseBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Device Erased"});
    EXPECT_TRUE(std::all_of(Chip().Flash().begin(), Chip().Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));
    ExpectChipLetGo();
}

// Stop while the code memory is written: the programmer ends at the block it is at, the pages
// before stay written, nothing after it is, and the chip is let go.
TEST_P(ProgrammerWindowTest, StopDuringABlockEndsTheWriteThere) {
    Open("ATmega328P");
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i * 5 + 3);
    int stoppedAt = -1;
    WhenStepReaches("Writing code memory", 4096, [&] {
        stoppedAt = Form->ProgBar->value();
        Form->StopBtn->click();
    });
    Form->ProgBtn->click();
    ASSERT_GE(stoppedAt, 4096) << "the write was reached";
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Stopped: the chip was erased and is only partly programmed"});
    EXPECT_TRUE(std::equal(CodeBuffer.begin(), CodeBuffer.begin() + stoppedAt, Chip().Flash().begin()))
        << "what the bar showed is written";
    // At most the block in flight goes on after the Stop.
    const int block = UsbAsp() ? 1024 : 256;
    EXPECT_TRUE(std::all_of(Chip().Flash().begin() + stoppedAt + block, Chip().Flash().end(),
                            [](std::uint8_t b) { return b == 0xFF; }))
        << "nothing was written after the stop";
    ExpectChipLetGo();
}

// The programmer answers for itself, so it can tell that the chip did not, not how its MISO read.
TEST_P(ProgrammerWindowTest, AChipThatDoesNotAnswerIsSaidInTheProgrammersWords) {
    Open("ATmega328P");
    Chip().FailProgrammingEnables(-1);
    Form->ReadBtn->click();
    const std::string words = UsbAsp()
                                  ? "The USBasp answers but the chip does not: check the cable and the chip's power."
                                  : "The Arduino answers, but the chip does not: check the wires from the Arduino's "
                                    "pins 10 (RESET), 11 (MOSI), 12 (MISO) and 13 (SCK), or its ICSP header, to the "
                                    "chip, and the chip's power.";
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Signature Error\n" + words});
    ExpectChipLetGo();
}

INSTANTIATE_TEST_SUITE_P(BothProgrammers, ProgrammerWindowTest,
                         ::testing::Values(ProgrammerKind::UsbAsp, ProgrammerKind::ArduinoIsp),
                         [](const ::testing::TestParamInfo<ProgrammerKind>& info) {
                             return info.param == ProgrammerKind::UsbAsp ? "UsbAsp" : "ArduinoIsp";
                         });

using UsbAspWindowTest = ProgrammerWindowFixture;

// A chip on its factory clock with the chip clock set to a crystal's: the USBasp reaches it at its
// slowest SCK, and the outcome says so and what to set.
TEST_F(UsbAspWindowTest, TheSlowClockRetryIsToldWithTheOutcome) {
    Open("ATtiny13");
    Config->edChipClock->setValue(16.0);
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i);
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Messages,
              std::vector<std::string>{"Program End (fuses left as they were)\nThe chip did not answer at the SCK its "
                                       "chip clock setting allows, so the USBasp ran at its slowest clock (500 Hz). "
                                       "Set the chip clock setting to the clock the chip runs on."});
    EXPECT_TRUE(Chip().Flash() == CodeBuffer);
    // The next command with the clock set right says nothing more.
    Recorder.Messages.clear();
    Config->edChipClock->setValue(1.0);
    Form->VerifyBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Verify OK"});
}

// With the shipped Japanese file chosen, the programmer's words are Japanese.
TEST_F(UsbAspWindowTest, TheProgrammersWordsAreJapanese) {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "language.jpn",
                               Dir / "language.jpn", std::filesystem::copy_options::overwrite_existing);
    WriteFile("language.ini", "[Setting]\nLangFile=language.jpn\n");
    Open("ATtiny13");
    Config->edChipClock->setValue(16.0);
    Form->ProgBtn->click();
    ASSERT_EQ(Recorder.Messages.size(), 1u);
    EXPECT_NE(Recorder.Messages[0].find("USBaspは最も遅いクロック(500 Hz)で動作しました"), std::string::npos)
        << Recorder.Messages[0];

    Recorder.Messages.clear();
    Config->edChipClock->setValue(1.0);
    Chip().FailProgrammingEnables(-1);
    Form->ReadBtn->click();
    ASSERT_EQ(Recorder.Messages.size(), 1u);
    EXPECT_NE(Recorder.Messages[0].find("USBaspは応答しますがチップが応答しません"), std::string::npos)
        << Recorder.Messages[0];
}

}  // namespace
