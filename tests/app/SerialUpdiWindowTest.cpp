// The window with a UPDI part on the simulated SerialUPDI adapter: the fuse panel has a box per
// fuse of the part, by its name, and the three classic rows again for a classic part; the
// guard on SYSCFG0 is said in the question; a locked chip is unlocked by Program only after a
// Yes; Detect reads the part's signature row.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "WindowFixture.h"
#include "chip/SimulatedProgrammers.h"
#include "device/MemoryImages.h"
#include "sim/UpdiSimulatorPort.h"

namespace {

class SerialUpdiWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        UseShippedUpdiDevices();
        StartWindow(true);
        const int kind = Form->cbProgrammer->findText("SerialUPDI");
        ASSERT_GE(kind, 0);
        Form->cbProgrammer->setCurrentIndex(kind);
        emit Form->cbProgrammer->activated(kind);
        const int port = Form->ComPort->findText(SerialUpdiSimulatedPortName);
        ASSERT_GE(port, 0);
        Form->ComPort->setCurrentIndex(port);
    }
    UpdiVirtualChip& Chip(const std::string& part) { return *Form->SimulatedOtherProgrammers().Updi().ChipFor(part); }
    std::string LastMessage() const { return Recorder.Messages.empty() ? std::string() : Recorder.Messages.back(); }
};

TEST_F(SerialUpdiWindowTest, TheFusePanelHasABoxPerFuseOfThePartByName) {
    const QSize threeRows = Config->size();
    ChooseDevice("ATtiny1614");
    Config->show();
    const auto& rows = Config->NamedFuseRows();
    ASSERT_EQ(rows.size(), 8u);
    QStringList labels;
    for (const auto& row : rows) labels << row.Label->text();
    EXPECT_EQ(labels, QStringList({"WDTCFG", "BODCFG", "OSCCFG", "TCD0CFG", "SYSCFG0", "SYSCFG1", "APPEND",
                                   "BOOTEND"}));
    EXPECT_FALSE(Config->edLFuse->isVisible());
    EXPECT_TRUE(rows[7].Edit->isVisible());
    // Each name fits its label.
    for (const auto& row : rows) EXPECT_LE(row.Label->sizeHint().width(), row.Label->width()) << row.Label->text().toStdString();
    // The record names no bit of them: no bits window is offered.
    EXPECT_FALSE(rows[4].Bits->isVisible());
    // Every row inside the fuse box, and the dialog grown around it.
    EXPECT_LE(rows[7].Edit->geometry().bottom(), Config->FuseBox->height());
    EXPECT_GT(Config->height(), threeRows.height());
    EXPECT_LT(Config->FuseBox->geometry().bottom(), Config->TransferBox->y());

    // A named row's Read and Write reach that fuse.
    rows[2].Read->click();
    EXPECT_EQ(rows[2].Edit->text(), "7E") << LastMessage();
    rows[2].Edit->setText("01");
    rows[2].Write->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << LastMessage();
    EXPECT_EQ(Chip("ATtiny1614").Fuses()[2], 0x01);
    // SYSCFG0 keeps the UPDI pin: the box shows what the chip holds.
    rows[4].Edit->setText("F2");
    rows[4].Write->click();
    EXPECT_EQ(rows[4].Edit->text(), "F6");
    EXPECT_FALSE(Chip("ATtiny1614").UpdiPinLost());
    Config->hide();

    // A classic part has the three classic rows, and the dialog its size for them.
    ChooseDevice("ATmega328P");
    Config->show();
    EXPECT_TRUE(Config->NamedFuseRows().empty());
    EXPECT_TRUE(Config->edLFuse->isVisible());
    EXPECT_EQ(Config->size(), threeRows);
    Config->hide();
}

TEST_F(SerialUpdiWindowTest, ProgramAsksWithTheGuardsReasonBeforeWritingSyscfg0) {
    ChooseDevice("ATtiny1614");
    const int syscfg0 = 4;
    Config->NamedFuseRows()[syscfg0].Edit->setText("F2");
    emit Config->NamedFuseRows()[syscfg0].Edit->textEdited("F2");
    Recorder.Answer = true;
    Form->ProgBtn->click();
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_NE(Recorder.Questions[0].find("SYSCFG0: F6 (typed F2)\n  RSTPINCFG in SYSCFG0 kept at UPDI"),
              std::string::npos)
        << Recorder.Questions[0];
    EXPECT_NE(LastMessage().find("Program End (fuses written: syscfg0=F6)"), std::string::npos) << LastMessage();
    EXPECT_EQ(Chip("ATtiny1614").Fuses()[5], 0xF6);
}

TEST_F(SerialUpdiWindowTest, ALockedChipIsUnlockedByProgramOnlyAfterYes) {
    ChooseDevice("AVR128DA28");
    UpdiVirtualChip& chip = Chip("AVR128DA28");
    chip.LockNow();
    Recorder.Answer = false;
    Form->ProgBtn->click();
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_EQ(Recorder.Questions[0], "the chip is locked: only a chip erase reaches it, and that erases flash and EEPROM "
                                     "(the user row too unless EESAVE)\nErase the chip to unlock it, and program it?");
    EXPECT_TRUE(chip.Locked());
    EXPECT_NE(LastMessage().find("the chip is locked"), std::string::npos) << LastMessage();

    Recorder.Answer = true;
    CodeBuffer[0] = 0x42;
    Form->ProgBtn->click();
    EXPECT_FALSE(chip.Locked());
    EXPECT_EQ(chip.Flash()[0], 0x42);
    EXPECT_NE(LastMessage().find("Program End"), std::string::npos) << LastMessage();
}

TEST_F(SerialUpdiWindowTest, DetectReadsThePartsSignatureRow) {
    ChooseDevice("ATmega4809");
    Form->mnDetect->trigger();
    EXPECT_EQ(LastMessage(), "Device detected: ATmega4809 (1E 96 51)");
    // The device's own programmer is back: a read goes on as before.
    Recorder.Messages.clear();
    Chip("ATmega4809").Flash()[3] = 0x77;
    Form->ReadBtn->click();
    EXPECT_TRUE(Recorder.Messages.empty()) << LastMessage();
    EXPECT_EQ(CodeBuffer[3], 0x77);

    // With a classic device selected, Detect on SerialUPDI looks for a UPDI part: the simulated
    // socket then holds the first UPDI part of the list, as the Simulator holds the first device,
    // and the detection selects it. (The read's images may go.)
    Recorder.Answer = true;
    ChooseDevice("ATmega328P");
    ASSERT_EQ(Form->DeviceName->currentText(), "ATmega328P");
    Recorder.Messages.clear();
    Form->mnDetect->trigger();
    EXPECT_EQ(LastMessage(), "Device detected: ATtiny202 (1E 91 23)");
    EXPECT_EQ(Form->DeviceName->currentText(), "ATtiny202");

    // The empty socket stays empty: nothing answers there.
    ChooseDevice("ATmega328P");
    Form->ComPort->setCurrentIndex(Form->ComPort->findText(SerialUpdiSimulatedNoChipPortName));
    Recorder.Messages.clear();
    Form->mnDetect->trigger();
    EXPECT_NE(LastMessage().find("The signature could not be read\nThe adapter echoed what was sent, but the chip "
                                 "never answered"),
              std::string::npos)
        << LastMessage();
}

}  // namespace
