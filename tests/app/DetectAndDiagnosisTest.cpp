// Tool > Detect Device against the chip behind the "Simulator" port, and what the window says
// when the chip does not answer.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

#include "WindowFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/SerialLine.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

class DetectDeviceTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartWindow(true);
        Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
        ASSERT_EQ(Form->ComPortText(), "Simulator");
    }

    // Puts a chip on the Simulator port whatever device is selected, as a state file does.
    void PutChip(const std::string& name) {
        WriteFile("chip.state", "Pelorix simulated chip 1\nchip " + name + "\nfuses FF FF FF\nlock FF\nend\n");
        ASSERT_TRUE(Form->SimulatedChips().LoadState(Dir / "chip.state"));
    }

    void DetectOnce() {
        Form->mnDetect->trigger();
        EXPECT_FALSE(Form->InProgMode);
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_TRUE(Form->Enabled() && Form->ReadBtn->isEnabled());  // the command gave the controls back
    }

    std::vector<std::string> Take() {
        std::vector<std::string> messages;
        messages.swap(Recorder.Messages);
        return messages;
    }
};

TEST_F(DetectDeviceTest, OneClickSelectsTheDeviceOfAnUnknownChip) {
    ChooseDevice("ATtiny13");
    PutChip("ATmega328P");
    DetectOnce();
    EXPECT_EQ(Take(), std::vector<std::string>{"Device detected: ATmega328P (1E 95 0F)"});
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega328P");
    EXPECT_EQ(StatusText(0), "ATmega328P");
    EXPECT_EQ(CodeBuffer.size(), 32768u);

    // The chip can be read at once: its signature check passes.
    Form->SimulatedChips().TargetFor("ATmega328P", DeviceParams).Flash()[5] = 0x42;
    Form->ReadBtn->click();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(CodeBuffer[5], 0x42);
}

TEST_F(DetectDeviceTest, SeveralDevicesWithTheSignatureAreNamedAndTheSelectedOneStands) {
    ChooseDevice("ATmega328P");
    PutChip("ATtiny13");
    DetectOnce();
    EXPECT_EQ(Take(), std::vector<std::string>{"Device detected: ATtiny13 (1E 90 07)\n"
                                               "Other devices with this signature: ATtiny13A"});
    EXPECT_EQ(Form->DeviceName->currentText(), "ATtiny13");

    // Already the selected device's signature: the selection and the images stay.
    ChooseDevice("ATtiny13A");
    CodeBuffer[0] = 0x12;
    DetectOnce();
    EXPECT_EQ(Take(), std::vector<std::string>{"Device detected: ATtiny13A (1E 90 07)\n"
                                               "Other devices with this signature: ATtiny13"});
    EXPECT_EQ(Form->DeviceName->currentText(), "ATtiny13A");
    EXPECT_EQ(CodeBuffer[0], 0x12);
}

TEST_F(DetectDeviceTest, ASignatureNoDeviceHasIsToldAndTheSelectionStays) {
    WriteFile("Device.ini", "[ATtiny13]\nCodeMemory=1024\nSignature=$1E,$90,$07\n");
    StopWindow();
    StartWindow(true);
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
    PutChip("ATmega328P");
    CodeBuffer[0] = 0x12;
    DetectOnce();
    EXPECT_EQ(Take(), std::vector<std::string>{"No device of Device.ini has this signature: 1E 95 0F"});
    EXPECT_EQ(Form->DeviceName->currentText(), "ATtiny13");
    EXPECT_EQ(CodeBuffer[0], 0x12);
}

TEST_F(DetectDeviceTest, AChipThatCannotBeReachedIsDiagnosed) {
    ChooseDevice("ATmega8");
    VirtualTarget& chip = Form->SimulatedChips().TargetFor("ATmega8", DeviceParams);
    chip.RefuseOpen(true);
    DetectOnce();
    EXPECT_EQ(Take(), std::vector<std::string>{"The signature could not be read\n"
                                               "The port could not be opened: another program is using it."});
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega8");

    chip.RefuseOpen(false);
    chip.SetStuckMiso(false);
    DetectOnce();
    EXPECT_EQ(Take(), std::vector<std::string>{"The signature could not be read\n"
                                               "Every bit read from the chip was 0: MISO is held low."});
}

// The port list's empty socket: the diagnosis can be tried in the window, not only tested.
TEST_F(DetectDeviceTest, TheSimulatorWithoutAChipShowsWhatAMissingChipLooksLike) {
    ChooseDevice("ATmega8");
    const int entry = Form->ComPort->findText("Simulator (no chip)");
    ASSERT_GE(entry, 0);
    Form->ComPort->setCurrentIndex(entry);
    DetectOnce();
    const std::vector<std::string> messages = Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("The signature could not be read\nEvery bit read from the chip was 1"))
        << messages[0];
    EXPECT_FALSE(Form->SimulatedChips().EmptySocket().IsOpen());
}

// A failure that has nothing to do with the link is not explained by an earlier command's trouble.
TEST_F(DetectDeviceTest, TheDiagnosisBelongsToTheCommandThatFailed) {
    ChooseDevice("ATmega8");
    VirtualTarget& chip = Form->SimulatedChips().TargetFor("ATmega8", DeviceParams);
    chip.SetStuckMiso(true);
    Form->VerifyBtn->click();
    const std::vector<std::string> first = Take();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].starts_with("Signature Error\nEvery bit read from the chip was 1")) << first[0];

    chip.SetStuckMiso(std::nullopt);
    Config->chSigRead->setChecked(false);
    DeviceParams.ReadProgram = 0;  // nothing to read the code memory with: no link at all
    Form->ReadBtn->click();
    EXPECT_EQ(Take(), std::vector<std::string>{"Read Error"});
}

}  // namespace
