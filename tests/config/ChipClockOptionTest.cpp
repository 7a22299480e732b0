// The option "Chip clock": 1 MHz by default, kept in ProgramSetting as ChipClockKHz (in kHz, the
// key pelorix-cli reads), put back by Cancel like the other persisted options, handed to the
// commands in the settings, and explained by its label's tool tip.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "ConfigFixture.h"
#include "platform/IniFile.h"

namespace {

TEST_F(ConfigTest, ChipClockIsSavedInKilohertzAndRestored)
{
    TConfigForm& first = CreateForm();
    EXPECT_EQ(first.Settings().ChipClockKHz, 1'000);
    EXPECT_DOUBLE_EQ(first.edChipClock->value(), 1.0);
    EXPECT_FALSE(first.ChipClockLbl->toolTip().isEmpty());
    first.open();
    first.edChipClock->setValue(7.3728);  // three decimals: 7.373 MHz
    first.OkBtn->click();
    EXPECT_EQ(first.Settings().ChipClockKHz, 7'373);
    DestroyForm();
    EXPECT_EQ(IniFile(SettingsFile()).ReadString("ProgramSetting", "ChipClockKHz", ""), "7373");

    TConfigForm& second = CreateForm();
    EXPECT_EQ(second.Settings().ChipClockKHz, 7'373);
    EXPECT_TRUE(second.Settings().Verify) << "the other options are untouched by it";
    second.open();
    second.edChipClock->setValue(16.0);
    second.CancelBtn->click();
    EXPECT_EQ(second.Settings().ChipClockKHz, 7'373);

    // A hand-edited value outside the clocks the box offers keeps the default.
    for (const auto& [stored, kHz] : {std::pair{"16000", 16'000}, std::pair{"50", 1'000},
                                      std::pair{"40000", 1'000}, std::pair{"fast", 1'000}}) {
        DestroyForm();
        WriteSetting("ChipClockKHz", stored);
        EXPECT_EQ(CreateForm().Settings().ChipClockKHz, kHz) << stored;
    }
}

}  // namespace
