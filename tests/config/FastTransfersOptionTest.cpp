// The option "Fast transfers": off by default, kept in ProgramSetting as FastTransfers, put
// back by Cancel like the other persisted options, and explained by its tool tip.
#include <QCheckBox>
#include <QPushButton>

#include "ConfigFixture.h"
#include "platform/IniFile.h"

namespace {

TEST_F(ConfigTest, FastTransfersIsSavedAndRestoredAsItsOwnKey)
{
    TConfigForm& first = CreateForm();
    EXPECT_FALSE(first.chFastTransfers->isChecked());
    EXPECT_FALSE(first.Settings().FastTransfers);
    EXPECT_FALSE(first.chFastTransfers->toolTip().isEmpty());
    first.open();
    first.chFastTransfers->setChecked(true);
    first.OkBtn->click();
    DestroyForm();
    EXPECT_EQ(IniFile(SettingsFile()).ReadString("ProgramSetting", "FastTransfers", ""), "1");

    TConfigForm& second = CreateForm();
    EXPECT_TRUE(second.Settings().FastTransfers);
    // The other options are untouched by it.
    EXPECT_TRUE(second.Settings().Verify);
    second.open();
    second.chFastTransfers->setChecked(false);
    second.CancelBtn->click();
    EXPECT_TRUE(second.Settings().FastTransfers);

    // Whatever a hand-edited file holds: any non-zero integer turns it on, anything else keeps
    // what the dialog had.
    for (const auto& [stored, on] : {std::pair{"0", false}, std::pair{"7", true}, std::pair{"yes", false}}) {
        DestroyForm();
        WriteSetting("FastTransfers", stored);
        EXPECT_EQ(CreateForm().Settings().FastTransfers, on) << stored;
    }
}

}  // namespace
