// The whole program against the virtual chip behind the "Simulator" port: the real handlers,
// the real commands, instruction layer and bit-banged line, the real configuration dialog.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "WindowFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/SerialLine.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

class EndToEndTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartWindow(true);
        ChooseDevice("ATtiny13");
        Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
        ASSERT_EQ(Form->ComPortText(), "Simulator");
    }

    VirtualTarget& Chip() { return Form->SimulatedChips().TargetFor("ATtiny13", DeviceParams); }

    // A pattern in both images that is nowhere 0xFF in the first bytes of each page.
    static void FillImages() {
        for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
        for (std::size_t i = 0; i < DataBuffer.size(); ++i) DataBuffer[i] = static_cast<std::uint8_t>(0xA0 ^ i);
    }

    // After every command: the target is out of reset, the line closed, the window usable.
    void ExpectTargetReleased() {
        EXPECT_FALSE(Form->InProgMode);
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_FALSE(Chip().IsOpen());
        EXPECT_TRUE(Form->Enabled() && Form->ReadBtn->isEnabled());  // the command gave the controls back
        EXPECT_FALSE(Form->CommandRunning());
    }

    std::vector<std::string> Take() {
        std::vector<std::string> messages;
        messages.swap(Recorder.Messages);
        return messages;
    }
};

TEST_F(EndToEndTest, ProgramReadVerifyRoundTrip) {
    FillImages();
    const std::vector<std::uint8_t> code = CodeBuffer;
    const std::vector<std::uint8_t> data = DataBuffer;

    Form->ProgBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Program End (fuses left as they were)"});
    EXPECT_EQ(Form->ModeLbl->text(), "") << "the step of a finished command stayed";
    EXPECT_EQ(Chip().Flash(), code);
    EXPECT_EQ(Chip().Eeprom(), data);
    ExpectTargetReleased();

    Form->BuffClrBtn->click();
    EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(1024, 0xFF));
    EXPECT_TRUE(Take().empty());

    // A successful read shows no message and both views show the chip.
    Form->mnRead->trigger();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Form->ModeLbl->text(), "");
    EXPECT_EQ(CodeBuffer, code);
    EXPECT_EQ(DataBuffer, data);
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("00000: 01 08 0F 16"));
    EXPECT_TRUE(Form->DMemo->toPlainText().startsWith("0000: A0 A1 A2 A3"));
    ExpectTargetReleased();

    Form->VerifyBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Verify OK"});

    DataBuffer[63] ^= 0x01;
    Form->mnVerify->trigger();
    EXPECT_EQ(Take(), std::vector<std::string>{"Verify Error!"});
    ExpectTargetReleased();
}

TEST_F(EndToEndTest, EraseThenBlankCheck) {
    Chip().Flash()[100] = 0x00;
    Chip().Eeprom()[5] = 0x00;
    FillImages();
    const std::vector<std::uint8_t> code = CodeBuffer;

    Form->BlankCheckBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Blank Check Error!"});
    EXPECT_EQ(Form->ModeLbl->text(), "");

    Form->DevEraseBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Device Erased"});
    EXPECT_EQ(CodeBuffer, code);  // the images are the user's, not a copy of the chip

    Form->mnBlankCheck->trigger();
    EXPECT_EQ(Take(), std::vector<std::string>{"Blank check OK!"});
    ExpectTargetReleased();
}

TEST_F(EndToEndTest, ReadOfAnotherChipStopsAtTheSignature) {
    // The device list says ATtiny13 with the signature of another part.
    WriteFile("Device.ini", "[ATtiny13]\nSignature=$1E,$93,$07\nReadSignature=$30\n");
    StopWindow();
    StartWindow(true);
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    CodeBuffer[0] = 0x12;
    Form->ShowBuffers();

    Form->ReadBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Signature Error: the chip's signature is 1E 90 07 (no device of Device.ini has it)\n"
                                               "Tool > Detect Device finds the device of the chip"});
    EXPECT_EQ(CodeBuffer[0], 0x12);
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("00000: 12"));
    ExpectTargetReleased();
}

TEST_F(EndToEndTest, OptionsComeFromTheDialogAtTheMomentACommandRuns) {
    // A port that cannot be opened: with the signature check on Read fails there, with it off
    // at the code read, and both images are erased. The signature check never asked the chip:
    // its message is the port's cause; the read's says why after its own text.
    const std::string inUse = "\nThe port could not be opened: another program is using it.";
    Chip().RefuseOpen(true);
    FillImages();
    Form->ReadBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{inUse.substr(1)});
    EXPECT_EQ(CodeBuffer[0], 0x01);

    Config->chSigRead->setChecked(false);
    Form->ReadBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Read Error" + inUse});
    EXPECT_EQ(CodeBuffer, std::vector<std::uint8_t>(1024, 0xFF));
    EXPECT_EQ(DataBuffer, std::vector<std::uint8_t>(64, 0xFF));
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("00000: FF FF"));
    ExpectTargetReleased();

    // Program with every step off sends nothing.
    Chip().RefuseOpen(false);
    for (QCheckBox* option : {Config->chSignature, Config->chChipErase, Config->chBankCheck, Config->chWriteProg,
                              Config->chWriteData, Config->chVerify, Config->chProtect})
        option->setChecked(false);
    Chip().ResetCounters();
    Form->ProgBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Program End (fuses left as they were)"});
    EXPECT_EQ(Chip().Counters().Opens, 0u);
}

TEST_F(EndToEndTest, FusePanelReadsAndWritesTheChipsFuses) {
    Chip().Fuses()[0] = 0x6A;
    Chip().Fuses()[1] = 0xFF;
    Config->FReadBtnClick(Config->LFReadBtn);
    Config->FReadBtnClick(Config->HFReadBtn);
    EXPECT_EQ(Config->edLFuse->text(), "6A");
    EXPECT_EQ(Config->edHFuse->text(), "FF");

    Config->edLFuse->setText("7A");
    Config->FWriteBtnClick(Config->LFWriteBtn);
    EXPECT_EQ(Chip().Fuses()[0], 0x7A);
    EXPECT_TRUE(Take().empty());
    ExpectTargetReleased();

    Config->edLFuse->setText("zz");
    Config->FWriteBtnClick(Config->LFWriteBtn);
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_EQ(Chip().Fuses()[0], 0x7A);

    // Another device: the boxes held the other chip's values.
    ChooseDevice("ATtiny13A");
    EXPECT_TRUE(Config->edLFuse->text().isEmpty());
    EXPECT_TRUE(Config->edHFuse->text().isEmpty());
}

// An EEPROM read that fails after the code memory was read: "Read Error", and both views show
// what the images now hold.
TEST_F(EndToEndTest, ReadWhoseEepromReadFailsSaysSo) {
    Config->chSigRead->setChecked(false);
    for (std::size_t i = 0; i < Chip().Flash().size(); ++i) Chip().Flash()[i] = static_cast<std::uint8_t>(i);
    Chip().Eeprom()[0] = 0x42;
    DataBuffer[0] = 0x11;
    Form->ShowBuffers();
    // The EEPROM read names its memory and resets the bar before it enters programming mode.
    QObject::connect(Form->ProgBar, &QProgressBar::valueChanged, Form.get(), [&] {
        if (Form->ModeLbl->text() == "Reading EEPROM") Chip().FailProgrammingEnables(-1);
    });

    Form->ReadBtn->click();
    const std::vector<std::string> shown = Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, shown[0].find('\n')), "Read Error");
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("00000: 00 01 02 03"));
    EXPECT_TRUE(Form->DMemo->toPlainText().startsWith("0000: FF FF"));
    ExpectTargetReleased();
}

// Program writes a fuse only when the user typed its box, and only after a Yes to the one
// question that names it; a value a Read put there is the chip's own.
TEST_F(EndToEndTest, ProgramWritesTypedFusesAfterAYes) {
    FillImages();
    Chip().Fuses()[1] = 0xFB;
    Config->HFReadBtn->click();
    ASSERT_EQ(Config->edHFuse->text(), "FB");
    QTest::keyClicks(Config->edLFuse, "7a");

    Form->ProgBtn->click();  // answered No
    EXPECT_EQ(Take(), std::vector<std::string>{"Program End (fuses left as they were)"});
    EXPECT_EQ(Recorder.Questions, std::vector<std::string>{"Write these fuse values to the chip?\nLow fuse: 7A"});
    EXPECT_EQ(Chip().Fuses()[0], 0x6A);
    EXPECT_EQ(Chip().Flash(), CodeBuffer);

    Recorder.Answer = true;
    Form->ProgBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Program End (fuses written: low=7A)"});
    EXPECT_EQ(Recorder.Questions.size(), 2u);
    EXPECT_EQ(Chip().Fuses()[0], 0x7A);
    EXPECT_EQ(Chip().Fuses()[1], 0xFB);
    ExpectTargetReleased();

    // Unchecked, the option asks nothing and writes nothing.
    Config->chWriteFuse->setChecked(false);
    QTest::keyClicks(Config->edLFuse, "B");
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Questions.size(), 2u);
    EXPECT_EQ(Chip().Fuses()[0], 0x7A);
}

TEST_F(EndToEndTest, CloseIsRefusedWhileACommandRuns) {
    // The progress processing lets window events in while a command runs; a close request
    // arriving then must wait for the command to end.
    Form->show();
    bool closedDuringCommand = true;
    QObject::connect(Form->ProgBar, &QProgressBar::valueChanged, Form.get(), [&] {
        if (Form->CommandRunning()) closedDuringCommand = Form->close();
    });
    Form->ReadBtn->click();
    EXPECT_FALSE(closedDuringCommand);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->close());
}

}  // namespace

namespace {

using LargerDeviceTest = WindowFixture;

// A part with flash pages, EEPROM pages and polling, programmed in full and read back.
TEST_F(LargerDeviceTest, ProgramAndReadBackAnATmega328P) {
    StartWindow(true);
    ChooseDevice("ATmega328P");
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    for (std::size_t i = 0; i < DataBuffer.size(); ++i) DataBuffer[i] = static_cast<std::uint8_t>(i * 3);
    const std::vector<std::uint8_t> code = CodeBuffer;
    const std::vector<std::uint8_t> data = DataBuffer;

    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Program End (fuses left as they were)"});
    VirtualTarget& chip = Form->SimulatedChips().TargetFor("ATmega328P", DeviceParams);
    EXPECT_EQ(chip.Flash(), code);
    EXPECT_EQ(chip.Eeprom(), data);

    Form->BuffClrBtn->click();
    Form->ReadBtn->click();
    EXPECT_EQ(CodeBuffer, code);
    EXPECT_EQ(DataBuffer, data);
    EXPECT_EQ(LineCount(Form->Memo->toPlainText()), 2048);
}

}  // namespace
