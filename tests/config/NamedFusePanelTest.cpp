// The fuse panel of a device whose fuses go by name: a row per fuse of its record, the boxes by
// the fuses' places, and a bits window where the record names a fuse's bits, which shows the
// record's own guard. Back on a classic part, the classic rows again.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "ConfigFixture.h"
#include "config/FuseBitsForm.h"
#include "device/DeviceRecord.h"

namespace {

// A UPDI part of two fuses, the second with its bits named and the UPDI pin's guard.
DeviceRecord PartOfTwoFuses()
{
    DeviceRecord record;
    record.Name = "ATtiny1614";
    record.Interface = ProgrammingInterface::Updi;
    record.Updi = UpdiFacts{};
    FuseInfo wdtcfg;
    wdtcfg.Name = "WDTCFG";
    wdtcfg.Address = 0x1280;
    FuseInfo syscfg0;
    syscfg0.Name = "SYSCFG0";
    syscfg0.Address = 0x1285;
    syscfg0.Layout.Bits[0] = FuseBit{"EESAVE", "EEPROM kept through a chip erase"};
    syscfg0.Layout.Bits[2] = FuseBit{"RSTPINCFG0", ""};
    syscfg0.Layout.Bits[3] = FuseBit{"RSTPINCFG1", ""};
    syscfg0.Layout.FactoryValue = 0xF6;
    record.Fuses = {wdtcfg, syscfg0};
    record.Guard = {{1, 0x0C, 0x04, FuseGuardReason::UpdiPin, "RSTPINCFG"}};
    return record;
}

TEST_F(ConfigTest, ANamedFusesRowsTakeTheBoxesByPlaceAndOpenTheRecordsBits)
{
    const DeviceRecord record = PartOfTwoFuses();
    Host.OwnSession.Record = &record;
    TConfigForm& form = CreateForm();
    form.show();
    const auto& rows = form.NamedFuseRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Label->text(), "SYSCFG0");
    // Some fuse names its bits: every row has the button, enabled where its fuse does.
    EXPECT_TRUE(rows[0].Bits->isVisible());
    EXPECT_FALSE(rows[0].Bits->isEnabled());
    ASSERT_TRUE(rows[1].Bits->isEnabled());

    rows[1].Edit->setText("F2");
    emit rows[1].Edit->textEdited("F2");
    EXPECT_EQ(form.FuseText(1), "F2");
    EXPECT_TRUE(form.FuseTyped(1));
    EXPECT_FALSE(form.FuseTyped(0));

    rows[1].Bits->click();
    auto* bits = form.findChild<TFuseBitsForm*>();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->windowTitle(), "T(SYSCFG0 bits) - ATtiny1614");
    EXPECT_EQ(bits->BitBoxes[0]->text(), "0  EESAVE");
    // F2 has RSTPINCFG at GPIO: the record's guard keeps it at UPDI, and the note says so.
    const std::string note = bits->BoxNoteLbl->text().toStdString();
    EXPECT_NE(note.find("T(Written to the chip as F6:)"), std::string::npos) << note;
    EXPECT_NE(note.find("T(RSTPINCFG in SYSCFG0 kept at UPDI"), std::string::npos) << note;
    bits->DefaultBtn->click();
    EXPECT_EQ(rows[1].Edit->text(), "F6");

    // Another device: the three classic rows again, and the bits window of a row gone is closed.
    const QPointer<TFuseBitsForm> open(bits);
    Host.OwnSession.Record = nullptr;
    form.ClearFuseBoxes();
    EXPECT_FALSE(open && open->isVisible());
    EXPECT_TRUE(form.NamedFuseRows().empty());
    EXPECT_TRUE(form.edLFuse->isVisible());
}

}  // namespace
