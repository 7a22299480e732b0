// The dialog as it stands: caption, fixed size, the group boxes top to bottom, OK above Cancel,
// the design font, and the texts it hands to the language file in the order of its definition.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ConfigFixture.h"
#include "platform/IniFile.h"

namespace {

TEST_F(ConfigTest, LayoutFollowsTheDialogDefinition)
{
    TConfigForm& form = CreateForm();
    EXPECT_EQ(form.objectName().toStdString(), "ConfigForm");
    EXPECT_EQ(form.windowTitle().toStdString(), "Configuration");
    // The design's 359 x 388, grown by the transfer options below the fuse panel.
    EXPECT_EQ(form.size(), QSize(359, 460));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.font().family().toStdString(), "IPAPGothic");
    EXPECT_EQ(form.font().pointSize(), 9);
    EXPECT_EQ(form.property("charset").toInt(), 128);

    EXPECT_LT(form.ReadBox->geometry().bottom(), form.VerifyBox->geometry().top());
    EXPECT_LT(form.VerifyBox->geometry().bottom(), form.ProgramBox->geometry().top());
    EXPECT_LT(form.ProgramBox->geometry().bottom(), form.FuseBox->geometry().top());
    EXPECT_LE(form.FuseBox->geometry().bottom(), 388);
    EXPECT_LT(form.FuseBox->geometry().bottom(), form.TransferBox->geometry().top());
    EXPECT_LE(form.TransferBox->geometry().bottom(), 460);
    EXPECT_EQ(form.chFastTransfers->parentWidget(), form.TransferBox);
    // The chip clock below the fast transfers, its box beside its label.
    EXPECT_EQ(form.edChipClock->parentWidget(), form.TransferBox);
    EXPECT_GT(form.ChipClockLbl->y(), form.chFastTransfers->geometry().bottom());
    EXPECT_EQ(form.ChipClockLbl->buddy(), form.edChipClock);
    EXPECT_GT(form.edChipClock->x(), form.ChipClockLbl->geometry().right());
    EXPECT_LE(form.edChipClock->geometry().bottom(), form.TransferBox->height());
    EXPECT_LT(form.OkBtn->geometry().bottom(), form.CancelBtn->geometry().top());
    EXPECT_GT(form.OkBtn->geometry().left(), form.ReadBox->geometry().right());
    EXPECT_TRUE(form.OkBtn->isDefault());

    // The Program group's controls from top to bottom.
    const QWidget* programRows[] = {form.chSignature, form.chChipErase, form.chBankCheck,
                                    form.chWriteProg, form.chWriteData, form.chWriteFuse,
                                    form.chVerify,    form.chProtect,   form.cbProtect};
    for (std::size_t i = 1; i < std::size(programRows); ++i) {
        EXPECT_EQ(programRows[i]->parentWidget(), form.ProgramBox);
        EXPECT_GT(programRows[i]->y(), programRows[i - 1]->y()) << programRows[i]->objectName().toStdString();
    }
    // Fuse rows low, high, extended from top to bottom.
    EXPECT_LT(form.edLFuse->y(), form.edHFuse->y());
    EXPECT_LT(form.edHFuse->y(), form.edEFuse->y());
    EXPECT_EQ(form.cbProtect->count(), 3);
    EXPECT_EQ(form.cbProtect->itemText(2).toStdString(), "Program&Verify Disable");
}

// A first start without a language file records the dialog's texts section by section in the
// order of the dialog's definition; a translator's file depends on those keys.
TEST_F(ConfigTest, FirstStartRecordsTheTextsInDefinitionOrder)
{
    CreateForm();
    const IniFile languageFile(Lang->LangFilePath);
    using Keys = std::vector<std::string>;
    EXPECT_EQ(languageFile.ReadSection("Form"), Keys{"Configuration"});
    EXPECT_EQ(languageFile.ReadSection("GroupBox"), (Keys{"Program", "Read", "Verify", "Fuse", "Transfer"}));
    EXPECT_EQ(languageFile.ReadSection("CheckBox"),
              (Keys{"Chip Erase", "WriteProgram", "WriteEEPROM", "Verify", "Protect", "Check Signature",
                    "BankCheck", "WriteFuse", "Fast transfers"}));
    EXPECT_EQ(languageFile.ReadSection("ComboBox"), (Keys{"NONE", "Program Disable", "Program&Verify Disable"}));
    EXPECT_EQ(languageFile.ReadSection("Button"), (Keys{"Cancel", "OK", "Read", "Write"}));
    EXPECT_EQ(languageFile.ReadSection("Label"), (Keys{"LFuse(hex)", "ExFuse(hex)", "HFuse(hex)", "Chip clock"}));
    EXPECT_EQ(languageFile.ReadSections(),
              (Keys{"Form", "Font", "GroupBox", "CheckBox", "ComboBox", "Button", "Label", "Hint"}));
    // The selection of the list survives the translation.
    EXPECT_EQ(Form->cbProtect->currentIndex(), 0);
}

}  // namespace
