// Fuse bits by name through the whole program, with the shipped Device.ini and FuseBits.ini
// beside it and the virtual chip behind the "Simulator" port: selecting a device selects its
// fuse layout, the dialog shows and sets the bits by name, and the guard fits the chip.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "WindowFixture.h"
#include "config/FuseBitsButtons.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "device/SelectedFuseLayout.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

class FuseBitsEndToEndTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "FuseBits.ini",
                                   Dir / "FuseBits.ini");
    }
    void TearDown() override {
        WindowFixture::TearDown();
        SelectedFuseLayout.reset();
    }

    void StartOn(const QString& device) {
        StartWindow(true);
        ChooseDevice(device);
        Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator"));
        ASSERT_EQ(Form->ComPortText(), "Simulator");
    }

    VirtualTarget& Chip(const std::string& device) { return Form->SimulatedChips().TargetFor(device, DeviceParams); }

    // As the user does: the dialog shown (which looks at the selected device), then the row's button.
    TFuseBitsForm* OpenBits(int fuse) {
        Config->show();
        TFuseBitsButtons& buttons = *Config->findChild<TFuseBitsButtons*>();
        buttons.BitsBtn[static_cast<std::size_t>(fuse)]->click();
        return buttons.OpenForm(fuse);
    }
};

// The ATmega328P's fuses by name, and the Arduino boot-loader high fuse DE written and read back.
TEST_F(FuseBitsEndToEndTest, TheAtmega328PsFusesBySetAndReadByName) {
    StartOn("ATmega328P");
    ASSERT_TRUE(SelectedFuseLayout);
    EXPECT_EQ(SelectedFuseLayout->Chip, "ATmega328P");

    TFuseBitsForm* high = OpenBits(1);
    ASSERT_NE(high, nullptr);
    Config->HFReadBtn->click();
    EXPECT_EQ(Config->edHFuse->text(), "D9");
    EXPECT_TRUE(high->BitBoxes[5]->isChecked());  // SPIEN
    EXPECT_FALSE(high->BitBoxes[0]->isChecked()); // BOOTRST
    high->BitBoxes[0]->click();
    high->BitBoxes[1]->click();
    high->BitBoxes[2]->click();
    EXPECT_EQ(Config->edHFuse->text(), "DE");
    Config->HFWriteBtn->click();
    EXPECT_EQ(Chip("ATmega328P").Fuses()[1], 0xDE);

    TFuseBitsForm* low = OpenBits(0);
    ASSERT_NE(low, nullptr);
    Config->LFReadBtn->click();
    low->BitBoxes[7]->click();  // CKDIV8 off: 8 MHz undivided
    EXPECT_EQ(low->BitBoxes[7]->text(), "7  CKDIV8");
    EXPECT_EQ(Config->edLFuse->text(), "E2");
    Config->LFWriteBtn->click();

    Config->edHFuse->clear();
    Config->edLFuse->clear();
    Config->HFReadBtn->click();
    Config->LFReadBtn->click();
    EXPECT_EQ(Config->edHFuse->text(), "DE");
    EXPECT_EQ(Config->edLFuse->text(), "E2");
    EXPECT_TRUE(high->BitBoxes[0]->isChecked());
    EXPECT_TRUE(Recorder.Messages.empty());
}

// A fuse set by name (a tick, or Default) is the user's value as much as a typed one: Program
// names it in its question and writes it.
TEST_F(FuseBitsEndToEndTest, ProgramWritesTheFusesSetByName) {
    StartOn("ATmega328P");
    Config->chWriteFuse->setChecked(true);
    TFuseBitsForm* high = OpenBits(1);
    ASSERT_NE(high, nullptr);
    Config->HFReadBtn->click();  // D9, the chip's own
    high->BitBoxes[0]->click();  // BOOTRST programmed: D8
    TFuseBitsForm* low = OpenBits(0);
    ASSERT_NE(low, nullptr);
    low->DefaultBtn->click();  // the factory 62
    Config->reject();

    Recorder.Answer = true;
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Questions,
              std::vector<std::string>{"Write these fuse values to the chip?\nLow fuse: 62\nHigh fuse: D8"});
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Program End (fuses written: low=62 high=D8)"});
    EXPECT_EQ(Chip("ATmega328P").Fuses()[1], 0xD8);
}

// A byte the guard changes is explained before Program writes it: the question gives the byte
// sent, the byte typed, and each bit kept with its reason, as the bits window does.
TEST_F(FuseBitsEndToEndTest, TheFuseQuestionExplainsAByteTheGuardChanges) {
    StartOn("ATmega328P");
    Config->chWriteFuse->setChecked(true);
    TFuseBitsForm* high = OpenBits(1);
    ASSERT_NE(high, nullptr);
    Config->HFReadBtn->click();  // D9
    high->BitBoxes[7]->click();  // RSTDISBL ticked
    high->BitBoxes[5]->click();  // SPIEN unticked
    ASSERT_EQ(Config->edHFuse->text(), "79");
    const std::string kept =
        "RSTDISBL kept unprogrammed: programmed, it turns the reset pin into a port pin, and serial programming "
        "needs the reset pin; only a high-voltage programmer could undo it.\n  SPIEN kept programmed: without it "
        "the chip no longer answers serial programming, and only a high-voltage programmer could enable it again.";
    EXPECT_EQ(high->BoxNoteLbl->text().toStdString(), "Written to the chip as D9:\n" + kept.substr(0, kept.find("\n")) +
                                                         "\n" + kept.substr(kept.find("SPIEN")));
    Config->reject();

    Recorder.Answer = true;
    Form->ProgBtn->click();
    EXPECT_EQ(Recorder.Questions,
              std::vector<std::string>{"Write these fuse values to the chip?\nHigh fuse: D9 (typed 79)\n  " + kept});
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Program End (fuses written: high=D9)"});
    EXPECT_EQ(Chip("ATmega328P").Fuses()[1], 0xD9);
}

// On the ATtiny13 SPIEN is bit 7 of the low fuse: FF there is written as 7F and shown as such.
TEST_F(FuseBitsEndToEndTest, TheAttiny13CannotSwitchSpienOffThroughItsLowFuse) {
    StartOn("ATtiny13");
    Config->edLFuse->setText("FF");
    Config->LFWriteBtn->click();
    EXPECT_EQ(Config->edLFuse->text(), "7F");
    EXPECT_EQ(Chip("ATtiny13").Fuses()[0], 0x7F);
    Config->LFReadBtn->click();
    EXPECT_EQ(Config->edLFuse->text(), "7F");
    EXPECT_TRUE(Recorder.Messages.empty());
}

// A damaged entry is said when the device is selected; its fuses are then guarded by the built-in fuse bits.
// A damaged entry is said, and the fuse bits built into the program take its place: the guard
// still keeps the reset pin (RSTDISBL unprogrammed), and the bits can still be set by name.
TEST_F(FuseBitsEndToEndTest, ADamagedEntryIsSaidAndTheBuiltInFuseBitsGuard) {
    WriteFile("FuseBits.ini", "[1E950F ATmega328P]\nFuses=3\nHihg5=SPIEN\n");
    StartOn("ATmega328P");
    EXPECT_EQ(Recorder.Messages,
              std::vector<std::string>{std::string(FuseLayoutRefusalMessage) + "\n[1E950F ATmega328P] Hihg5=SPIEN"});
    ASSERT_TRUE(SelectedFuseLayout);
    EXPECT_TRUE(SelectedFuseLayout->Find("RSTDISBL"));
    Config->show();
    EXPECT_TRUE(Config->findChild<TFuseBitsButtons*>()->BitsBtn[1]->isEnabled());
    Config->reject();

    Config->edHFuse->setText("5E");
    Config->HFWriteBtn->click();
    EXPECT_EQ(Chip("ATmega328P").Fuses()[1], 0xDE);
    EXPECT_EQ(Config->edHFuse->text(), "DE");
}

}  // namespace
