// Fuse bits by name in the configuration dialog, against a virtual chip and the shipped fuse
// bits: a row's bits window ticks the programmed bits of its box, ticking changes the box,
// "Default" fills the factory value, and the guard that fits the chip writes what it must.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ConfigFixture.h"
#include "config/FuseBitsButtons.h"
#include "device/SelectedFuseLayout.h"
#include "sim/ChipCatalogue.h"

namespace {

class FuseBitsTest : public ConfigTest {
protected:
    // The chip on the line and its layout from the shipped file, as selecting it would set.
    void UseChip(const std::string& name)
    {
        const ChipDescription chip = *FindCatalogueChip(name);
        Target = std::make_unique<VirtualTarget>(chip, Clock);
        const std::int32_t signature = chip.Signature[0] | chip.Signature[1] << 8 | chip.Signature[2] << 16;
        ASSERT_FALSE(SelectFuseLayout(std::string(PELORIX_SOURCE_DIR) + "/resources/FuseBits.ini", name, signature));
        ASSERT_TRUE(SelectedFuseLayout);
    }

    TFuseBitsButtons& Buttons(TConfigForm& form) { return *form.findChild<TFuseBitsButtons*>(); }

    // As the user does: the dialog shown (which looks at the selected device), then the button.
    TFuseBitsForm& OpenBits(TConfigForm& form, int fuse)
    {
        form.show();
        Buttons(form).BitsBtn[static_cast<std::size_t>(fuse)]->click();
        TFuseBitsForm* bits = Buttons(form).OpenForm(fuse);
        EXPECT_NE(bits, nullptr);
        return *bits;
    }

    // The ticked bits, bit 7 first, as "7 5 0".
    static std::string Ticked(const TFuseBitsForm& bits)
    {
        std::string ticked;
        for (int bit = 7; bit >= 0; --bit) {
            if (bits.BitBoxes[static_cast<std::size_t>(bit)]->isChecked())
                ticked += (ticked.empty() ? "" : " ") + std::to_string(bit);
        }
        return ticked;
    }
};

TEST_F(FuseBitsTest, TheButtonsStandBesideTheRowsAndFollowTheLayout)
{
    TConfigForm& form = CreateForm();
    TFuseBitsButtons& buttons = Buttons(form);
    EXPECT_FALSE(buttons.BitsBtn[0]->isEnabled());
    EXPECT_EQ(buttons.BitsBtn[0]->text(), "") << "translated only when the dialog is shown";
    form.show();
    const QLineEdit* rows[] = {form.edLFuse, form.edHFuse, form.edEFuse};
    for (int fuse = 0; fuse < 3; ++fuse) {
        const QPushButton* button = buttons.BitsBtn[static_cast<std::size_t>(fuse)];
        EXPECT_EQ(button->parentWidget(), &form);
        EXPECT_EQ(button->text().toStdString(), "T(Bits...)");
        EXPECT_EQ(button->y(), form.FuseBox->y() + rows[fuse]->y());
        EXPECT_GT(button->x(), form.FuseBox->geometry().right());
        EXPECT_LE(button->geometry().right(), form.width());
        // No device with named fuse bits is selected.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip().toStdString(), "T(" + std::string(NoFuseBitNamesMessage) + ")");
    }
    EXPECT_GT(buttons.BitsBtn[0]->y(), form.CancelBtn->geometry().bottom());
    // The buttons take no room of their own: the dialog keeps its size (the classic one grown
    // by the transfer options only).
    EXPECT_EQ(form.size(), QSize(359, 460));

    // A two-fuse chip: no extended fuse to show. Looked at again when the dialog is shown.
    form.reject();
    UseChip("ATtiny13");
    form.show();
    EXPECT_TRUE(buttons.BitsBtn[0]->isEnabled());
    EXPECT_TRUE(buttons.BitsBtn[1]->isEnabled());
    EXPECT_FALSE(buttons.BitsBtn[2]->isEnabled());
    form.reject();
}

TEST_F(FuseBitsTest, TicksAndTheBoxFollowEachOther)
{
    UseChip("ATmega328P");
    TConfigForm& form = CreateForm();
    TFuseBitsForm& bits = OpenBits(form, 1);
    EXPECT_EQ(bits.windowTitle().toStdString(), "T(High fuse bits) - ATmega328P");

    // Names by bit, descriptions as tool tips; a box without a number ticks nothing.
    EXPECT_EQ(bits.BitBoxes[5]->text().toStdString(), "5  SPIEN");
    EXPECT_EQ(bits.BitBoxes[5]->toolTip().toStdString(), "Enable Serial programming and Data Downloading");
    EXPECT_EQ(bits.BitBoxes[0]->text().toStdString(), "0  BOOTRST");
    EXPECT_EQ(Ticked(bits), "");

    // Read: the factory D9 ticks SPIEN and the two boot size bits.
    form.HFReadBtn->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "D9");
    EXPECT_EQ(Ticked(bits), "5 2 1");

    // Ticking writes the box: BOOTRST on, the boot size bits off gives the Arduino boot loader's DE.
    bits.BitBoxes[0]->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "D8");
    bits.BitBoxes[2]->click();
    bits.BitBoxes[1]->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "DE");

    // Typing in the box ticks the bits.
    form.edHFuse->setText("0x7f");
    EXPECT_EQ(Ticked(bits), "7");
    form.edHFuse->setText("zz");
    EXPECT_EQ(Ticked(bits), "");

    // Default: the chip's factory value.
    bits.DefaultBtn->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "D9");
    EXPECT_EQ(Ticked(bits), "5 2 1");
    EXPECT_EQ(Target->Counters().Opens, 1u) << "only the read touched the chip";
}

TEST_F(FuseBitsTest, TheArduinoBootLoaderFuseIsWrittenAndReadBackAsGiven)
{
    UseChip("ATmega328P");
    TConfigForm& form = CreateForm();
    TFuseBitsForm& bits = OpenBits(form, 1);
    form.edHFuse->setText("DE");
    form.HFWriteBtn->click();
    EXPECT_EQ(Target->Fuses()[1], 0xDE);
    EXPECT_EQ(form.edHFuse->text().toStdString(), "DE");
    form.edHFuse->clear();
    form.HFReadBtn->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "DE");
    EXPECT_EQ(Ticked(bits), "5 0");
    EXPECT_TRUE(Messages.Shown.empty());
}

struct GuardCase {
    const char* Chip;
    int Fuse;
    const char* Typed;
    const char* Shown;  // the box after the write
    std::uint8_t OnChip;
};

TEST_F(FuseBitsTest, TheBoxShowsWhatTheGuardWrote)
{
    const GuardCase cases[] = {
        {"ATtiny13", 0, "FF", "7F", 0x7F},    // SPIEN is bit 7 of its low fuse
        {"ATtiny13", 1, "00", "09", 0x09},    // RSTDISBL and DWEN stay unprogrammed
        {"ATtiny13", 1, "FF", "FF", 0xFF},    // the classic forcing would have cleared bit 5
        {"ATmega328P", 1, "0", "C0", 0xC0},
        {"ATmega328P", 1, "ff", "DF", 0xDF},
        {"ATmega328P", 0, "0x00", "0x00", 0x00},  // nothing to guard in its low fuse
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(std::string(c.Chip) + " " + c.Typed);
        UseChip(c.Chip);
        TConfigForm& form = CreateForm();
        QLineEdit* box = c.Fuse == 0 ? form.edLFuse : form.edHFuse;
        box->setText(c.Typed);
        (c.Fuse == 0 ? form.LFWriteBtn : form.HFWriteBtn)->click();
        EXPECT_EQ(box->text().toStdString(), c.Shown);
        EXPECT_EQ(Target->Fuses()[static_cast<std::size_t>(c.Fuse)], c.OnChip);
    }
}

// The note under the ticks: a box without a number is not taken for FF, and a byte that the
// guard would send otherwise names the bits it keeps, and why.
TEST_F(FuseBitsTest, TheNoteUnderTheTicksExplainsTheBox)
{
    UseChip("ATmega328P");
    TConfigForm& form = CreateForm();
    TFuseBitsForm& bits = OpenBits(form, 1);
    const std::string noNumber = "T(The box holds no hexadecimal number, so no bit is shown; a bit ticked here starts "
                                 "from FF (no bit programmed).)";
    const std::string rstdisbl = "T(RSTDISBL kept unprogrammed: programmed, it turns the reset pin into a port pin, and "
                                 "serial programming needs the reset pin; only a high-voltage programmer could undo it.)";
    const std::string spien = "T(SPIEN kept programmed: without it the chip no longer answers serial programming, and "
                              "only a high-voltage programmer could enable it again.)";
    auto note = [&] { return bits.BoxNoteLbl->isVisibleTo(&bits) ? bits.BoxNoteLbl->text().toStdString() : "(hidden)"; };

    EXPECT_EQ(Ticked(bits), "");
    EXPECT_EQ(note(), noNumber);
    form.edHFuse->setText("D9");
    EXPECT_EQ(note(), "(hidden)");

    // Ticking RSTDISBL: the box takes 59, which goes out as D9.
    bits.BitBoxes[7]->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "59");
    EXPECT_EQ(note(), "T(Written to the chip as D9:)\n" + rstdisbl);
    // And SPIEN unticked too: both bits, bit 7 first.
    bits.BitBoxes[5]->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "79");
    EXPECT_EQ(note(), "T(Written to the chip as D9:)\n" + rstdisbl + "\n" + spien);

    form.edHFuse->setText("zz");
    EXPECT_EQ(Ticked(bits), "");
    EXPECT_EQ(note(), noNumber);
    // A tick from there starts from FF.
    bits.BitBoxes[0]->click();
    EXPECT_EQ(form.edHFuse->text().toStdString(), "FE");
    EXPECT_EQ(note(), "T(Written to the chip as DE:)\n" + spien);
}

// The window keeps its size as the note comes and goes, so that no check box moves under the
// pointer, and it is wide enough for its whole title in a window manager's title bar.
TEST_F(FuseBitsTest, TheWindowKeepsItsSizeWhateverTheNoteSays)
{
    UseChip("ATmega328P");
    TConfigForm& form = CreateForm();
    TFuseBitsForm& bits = OpenBits(form, 1);
    QCoreApplication::processEvents();
    const QSize size = bits.size();
    const QPoint box = bits.BitBoxes[7]->pos();
    for (const char* value : {"D9", "59", "79", "zz", "00", "D9"}) {
        form.edHFuse->setText(value);
        QCoreApplication::processEvents();
        EXPECT_EQ(bits.size(), size) << value;
        EXPECT_EQ(bits.BitBoxes[7]->pos(), box) << value;
    }
    EXPECT_GE(bits.width(), bits.fontMetrics().horizontalAdvance(bits.windowTitle()) + 100);
}

TEST_F(FuseBitsTest, AWriteThatDidNotHappenLeavesTheBoxAsTyped)
{
    UseChip("ATtiny13");
    Host.Port = "/dev/ttyNOWHERE";
    TConfigForm& form = CreateForm();
    form.edLFuse->setText("FF");
    form.LFWriteBtn->click();
    EXPECT_EQ(form.edLFuse->text().toStdString(), "FF");
}

TEST_F(FuseBitsTest, UnnamedBitsAreShownButNotTicked)
{
    UseChip("ATtiny13");
    TConfigForm& form = CreateForm();
    TFuseBitsForm& bits = OpenBits(form, 1);  // bits 7..5 of its high fuse have no name
    EXPECT_EQ(bits.BitBoxes[7]->text().toStdString(), "7  -");
    EXPECT_FALSE(bits.BitBoxes[7]->isEnabled());
    EXPECT_TRUE(bits.BitBoxes[3]->isEnabled());
    form.edHFuse->setText("1F");
    EXPECT_EQ(Ticked(bits), "7 6 5");
    bits.BitBoxes[3]->click();  // DWEN
    EXPECT_EQ(form.edHFuse->text().toStdString(), "17");
}

// Enter on a focused "Bits..." button opens the bits, as on the panel's other buttons; it does
// not go to OK and close the dialog.
TEST_F(FuseBitsTest, EnterOnABitsButtonOpensTheBits)
{
    UseChip("ATmega328P");
    TConfigForm& form = CreateForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton* button = Buttons(form).BitsBtn[1];
    button->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), button);
    form.setResult(-1);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(form.result(), -1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(Buttons(form).OpenForm(1), nullptr);
    form.reject();
}

TEST_F(FuseBitsTest, TheBitsWindowsCloseWithTheDialog)
{
    UseChip("ATmega328P");
    TConfigForm& form = CreateForm();
    OpenBits(form, 0);
    OpenBits(form, 2);
    ASSERT_TRUE(Buttons(form).OpenForm(0)->isVisible());
    form.reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Buttons(form).OpenForm(0), nullptr);
    EXPECT_EQ(Buttons(form).OpenForm(2), nullptr);
}

}  // namespace
