// The window with an FTDI adapter in its port list: listed beside the ttys in the list's
// order, a command on it goes through synchronous bit-bang (a fake FTDI chip wired to a virtual
// chip), and an adapter that does not open is told with its cause and what to do.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QStringList>
#include <QToolButton>

#include "WindowFixture.h"
#include "config/Config.h"
#include "device/MemoryImages.h"
#include "line/FtdiCalls.h"
#include "line/SerialLine.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"
#include "tests/support/FtdiAdapterRefusals.h"

namespace {

class FtdiWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        SetFtdiCallsFactory(Buses.Factory());
        // Names in a fake port list only: every command here runs on the adapter.
        Ports = {"/dev/ttyUSB0", "FTDI FT232R A12345", "/dev/ttyS0"};
        // With the configuration dialog, whose chip clock the adapter keeps to.
        StartWindow(/*withConfig=*/true);
        ChooseDevice("ATtiny13");
    }
    void TearDown() override {
        WindowFixture::TearDown();
        SetFtdiCallsFactory({});
    }

    VirtualTarget Chip{*FindCatalogueChip("ATtiny13"), Clock};
    FakeFtdiChip Fake{Chip, &Clock};
    FakeFtdiBuses Buses{&Fake};
};

TEST_F(FtdiWindowTest, ReadGoesThroughTheAdapterChosenInThePortList) {
    QStringList items;
    for (int i = 0; i < Form->ComPort->count(); ++i) items << Form->ComPort->itemText(i);
    EXPECT_EQ(items, (QStringList{"/dev/ttyS0", "/dev/ttyUSB0", "FTDI FT232R A12345", "Simulator", "Simulator (no chip)"}));

    for (std::size_t i = 0; i < Chip.Flash().size(); ++i) Chip.Flash()[i] = static_cast<std::uint8_t>(i * 3 + 1);
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("FTDI FT232R A12345"));
    Form->ReadBtn->click();

    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(CodeBuffer, Chip.Flash());
    EXPECT_GT(Fake.Counters().Exchanges, 0u);
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_TRUE(Form->Enabled() && Form->ReadBtn->isEnabled());  // the command gave the controls back
}

// An adapter that does not take the release of reset at the close: the message box says the chip
// may be held and what to do, after the command's own message. The next command, whose closes
// work, says nothing of it.
TEST_F(FtdiWindowTest, AChipTheAdapterMayStillHoldInResetIsToldInTheMessageBox) {
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("FTDI FT232R A12345"));
    Fake.FailAtClose(3, 2);
    Form->ReadBtn->click();
    EXPECT_TRUE(Fake.HoldsReset());
    EXPECT_EQ(Recorder.Messages, (std::vector<std::string>{
                                     "Signature Error\nThe FTDI adapter did not take the release of reset: it may "
                                     "still hold the chip in reset. Unplug the adapter to release the chip."}));

    Recorder.Messages.clear();
    Form->ReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_FALSE(Fake.HoldsReset());
    EXPECT_TRUE(Form->Enabled() && Form->ReadBtn->isEnabled());
}

// The configuration's chip clock reaches the adapter; a chip still on its factory clock is read
// at that clock's rate, and a Read that says nothing when it works says that.
TEST_F(FtdiWindowTest, TheChipClockSettingReachesTheAdapterAndADropBackIsTold) {
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("FTDI FT232R A12345"));
    Config->edChipClock->setValue(16.0);
    for (const int chipKHz : {16'000, 1'000}) {
        SCOPED_TRACE(chipKHz);
        Recorder.Messages.clear();
        Fake.TargetRunsAt(chipKHz);
        Form->ReadBtn->click();
        EXPECT_EQ(CodeBuffer, Chip.Flash());
        if (chipKHz == 16'000) {
            EXPECT_TRUE(Recorder.Messages.empty());
            EXPECT_GT(Fake.BytesPerSecond(), 1'000'000) << "the crystal's rate";
        } else {
            EXPECT_EQ(Recorder.Messages,
                      (std::vector<std::string>{"The chip could not be read at the rate its chip clock setting allows, "
                                                "so the command ran at the rate of a 1 MHz clock."}));
            EXPECT_LT(Fake.BytesPerSecond(), 500'000) << "the factory clock's rate";
        }
    }
}

class FtdiWindowRefusalTest : public FtdiWindowTest, public ::testing::WithParamInterface<FtdiAdapterRefusal> {};

// The message box holds the adapter's cause and what to do, in place of a signature error: the
// chip was never asked.
TEST_P(FtdiWindowRefusalTest, TheMessageSaysWhyAndWhatToDo) {
    Form->ComPort->setCurrentIndex(Form->ComPort->findText("FTDI FT232R A12345"));
    GetParam().Arrange(Fake);
    Form->ReadBtn->click();

    ASSERT_EQ(Recorder.Messages.size(), 1u);
    const std::string& message = Recorder.Messages[0];
    EXPECT_EQ(message.find("Signature Error"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().Says), std::string::npos) << message;
    EXPECT_EQ(message.find("dialout: join it"), std::string::npos) << "not the serial ports' advice: " << message;
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Chip.IsOpen());
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_TRUE(Form->Enabled() && Form->ReadBtn->isEnabled());  // the command gave the controls back
}

INSTANTIATE_TEST_SUITE_P(EachCause, FtdiWindowRefusalTest, ::testing::ValuesIn(FtdiAdapterRefusals));

}  // namespace
