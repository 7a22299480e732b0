// The window's Programmer selector: the port list offers the ports of the kind chosen, each kind
// with its simulated port; the chip is reached through the programmer chosen; a device the kind
// cannot reach is said before anything is sent.
#include <QComboBox>
#include <QToolButton>
#include <filesystem>

#include "WindowFixture.h"
#include "device/MemoryImages.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

class ProgrammerChoiceTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The UPDI parts' file beside the device file, as it ships.
        std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "DeviceUpdi.ini",
                                   Dir / "DeviceUpdi.ini", std::filesystem::copy_options::overwrite_existing);
        Ports = {"/dev/ttyUSB0", "FTDI FT232R A12345", "USBasp 0123"};
        StartWindow();
    }
    void ChooseProgrammer(const QString& label) {
        const int index = Form->cbProgrammer->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        Form->cbProgrammer->setCurrentIndex(index);
        emit Form->cbProgrammer->activated(index);
    }
    QStringList PortItems() const {
        QStringList items;
        for (int i = 0; i < Form->ComPort->count(); ++i) items << Form->ComPort->itemText(i);
        return items;
    }
    void ChoosePort(const QString& name) {
        const int index = Form->ComPort->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        Form->ComPort->setCurrentIndex(index);
    }
};

TEST_F(ProgrammerChoiceTest, ThePortListOffersThePortsOfTheKindChosen) {
    // The design's list for the serial cable: serial ports, FTDI adapters and the Simulator.
    EXPECT_EQ(PortItems(), QStringList({"/dev/ttyUSB0", "FTDI FT232R A12345", "Simulator", "Simulator (no chip)"}));
    ChooseProgrammer("USBasp");
    EXPECT_EQ(PortItems(), QStringList({"USBasp (simulated)", "USBasp 0123"}));
    ChooseProgrammer("Arduino as ISP");
    EXPECT_EQ(PortItems(), QStringList({"/dev/ttyUSB0", "Arduino as ISP (simulated)"}));
    ChooseProgrammer("SerialUPDI");
    EXPECT_EQ(PortItems(),
              QStringList({"/dev/ttyUSB0", "SerialUPDI (simulated)", "SerialUPDI (simulated, no chip)"}));
    // A port both kinds have stays chosen.
    ChoosePort("/dev/ttyUSB0");
    ChooseProgrammer("Arduino as ISP");
    EXPECT_EQ(Form->ComPort->currentText(), "/dev/ttyUSB0");
}

TEST_F(ProgrammerChoiceTest, AReadGoesThroughTheSimulatedUsbAspToTheSimulatorsChip) {
    ChooseDevice("ATmega328P");
    ChooseProgrammer("USBasp");
    ChoosePort("USBasp (simulated)");
    Form->SimulatedChips().TargetFor("ATmega328P", DeviceParams).Flash()[7] = 0x5A;
    Form->ReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << (Recorder.Messages.empty() ? "" : Recorder.Messages.front());
    EXPECT_EQ(CodeBuffer[7], 0x5A);
}

TEST_F(ProgrammerChoiceTest, AUpdiPartIsReachedThroughSerialUpdiAndNoOtherKind) {
    ChooseDevice("ATtiny1614");
    EXPECT_EQ(CodeBuffer.size(), 16384u);
    // The serial cable would send 4-byte instructions to it: refused before anything is sent.
    Form->ReadBtn->click();
    ASSERT_EQ(Recorder.Messages.size(), 1u);
    EXPECT_NE(Recorder.Messages.front().find("UPDI"), std::string::npos) << Recorder.Messages.front();
    Recorder.Messages.clear();

    ChooseProgrammer("SerialUPDI");
    ChoosePort("SerialUPDI (simulated)");
    std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x00);
    Form->ReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << (Recorder.Messages.empty() ? "" : Recorder.Messages.front());
    // A new virtual chip's flash is erased.
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    EXPECT_EQ(CodeBuffer[16383], 0xFF);
}

}  // namespace
