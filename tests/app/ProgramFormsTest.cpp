// The program's forms from start to end, as the entry point runs them.
#include <QCheckBox>
#include <QComboBox>

#include "WindowFixture.h"
#include "app/ProgramForms.h"
#include "device/MemoryImages.h"
#include "platform/IniFile.h"

namespace {

using ProgramFormsTest = WindowFixture;

TEST_F(ProgramFormsTest, EndOfProgramSavesDeviceAndPortThenTheOptions) {
    ProgramForms forms = CreateProgramForms();
    ASSERT_NE(forms.Main, nullptr);
    EXPECT_EQ(MainForm, forms.Main);
    EXPECT_EQ(ConfigForm, forms.Config);
    EXPECT_EQ(forms.Main->Config, forms.Config);
    EXPECT_EQ(forms.Main->DeviceName->currentText(), "AT90S1200");

    const int index = forms.Main->DeviceName->findText("ATmega328P");
    forms.Main->DeviceName->setCurrentIndex(index);
    emit forms.Main->DeviceName->activated(index);
    forms.Main->ComPort->setCurrentIndex(forms.Main->ComPort->findText("COM10"));
    forms.Config->chVerify->setChecked(false);

    DestroyProgramForms(forms);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(ConfigForm, nullptr);
    EXPECT_TRUE(CodeBuffer.empty());
    EXPECT_TRUE(DataBuffer.empty());
    const IniFile settings(Dir / "pelorix.ini");
    EXPECT_EQ(settings.ReadString("MainSetting", "Device", ""), "ATmega328P");
    EXPECT_EQ(settings.ReadString("MainSetting", "Port", ""), "COM10");
    EXPECT_FALSE(settings.ReadBool("ProgramSetting", "Verify", true));

    // The next start finds all three.
    forms = CreateProgramForms();
    EXPECT_EQ(forms.Main->DeviceName->currentText(), "ATmega328P");
    EXPECT_EQ(forms.Main->ComPort->currentText(), "COM10");
    EXPECT_FALSE(forms.Config->chVerify->isChecked());
    DestroyProgramForms(forms);
}

}  // namespace
