// The nine persisted options: defaults of a first start, the value forms read from the settings
// file and written back at exit, and an unwritable file.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <map>

#include "platform/IniFile.h"

#include "ConfigFixture.h"

namespace {

using Section = std::vector<std::pair<std::string, std::string>>;

TEST_F(ConfigTest, FirstStartUsesDefaultsAndWritesTheSection)
{
    ASSERT_FALSE(std::filesystem::exists(SettingsFile()));
    const ProgramSettings s = CreateForm().Settings();
    EXPECT_TRUE(s.SigCheckOnRead && s.SigCheckOnVerify && s.Signature && s.ChipErase && s.BankCheck &&
                s.WriteProg && s.WriteData && s.WriteFuse && s.Verify);
    EXPECT_FALSE(s.Protect);
    EXPECT_EQ(s.ProtectLevel, 0);
    EXPECT_EQ(Form->cbProtect->currentText().toStdString(), "NONE");

    DestroyForm();
    const Section expected = {{"SigCheckOnRead", "1"}, {"SigCheckOnVerify", "1"}, {"Signature", "1"},
                              {"ChipErase", "1"},      {"WriteProg", "1"},        {"WriteData", "1"},
                              {"Verify", "1"},         {"Protect", "0"},          {"ProtectLevel", "0"},
                              {"FastTransfers", "0"},  {"ChipClockKHz", "1000"}};
    EXPECT_EQ(WrittenSection(), expected);
}

struct ValueFormCase {
    const char* Name;
    const char* Key;
    const char* Stored;
    int Loaded;  // the option after start-up: 1/0 for a check box, the index for the level
    const char* Written;
};

int OptionOf(const ProgramSettings& s, const std::string& key)
{
    static const std::map<std::string, std::function<int(const ProgramSettings&)>> options = {
        {"SigCheckOnRead", [](const ProgramSettings& o) { return int(o.SigCheckOnRead); }},
        {"SigCheckOnVerify", [](const ProgramSettings& o) { return int(o.SigCheckOnVerify); }},
        {"Signature", [](const ProgramSettings& o) { return int(o.Signature); }},
        {"ChipErase", [](const ProgramSettings& o) { return int(o.ChipErase); }},
        {"WriteProg", [](const ProgramSettings& o) { return int(o.WriteProg); }},
        {"WriteData", [](const ProgramSettings& o) { return int(o.WriteData); }},
        {"Verify", [](const ProgramSettings& o) { return int(o.Verify); }},
        {"Protect", [](const ProgramSettings& o) { return int(o.Protect); }},
        {"ProtectLevel", [](const ProgramSettings& o) { return o.ProtectLevel; }},
    };
    return options.at(key)(s);
}

const ValueFormCase ValueForms[] = {
    {"HexZeroTurnsOff", "Verify", "0x0", 0, "0"},
    {"NotANumberKeepsDefaultOn", "ChipErase", "abc", 1, "1"},
    {"AnyNonZeroTurnsOn", "Protect", "5", 1, "1"},
    {"DollarHexTurnsOn", "Protect", "$1", 1, "1"},
    {"ZeroTurnsReadCheckOff", "SigCheckOnRead", "0", 0, "0"},
    {"NegativeTurnsOn", "SigCheckOnVerify", "-3", 1, "1"},
    {"EmptyValueKeepsDefault", "WriteData", "", 1, "1"},
    {"LevelProgramDisable", "ProtectLevel", "1", 1, "1"},
    {"LevelInHex", "ProtectLevel", "0x2", 2, "2"},
    {"LevelOutOfRangeMeansNoSelection", "ProtectLevel", "7", -1, "-1"},
    {"NegativeLevelMeansNoSelection", "ProtectLevel", "-1", -1, "-1"},
    {"LevelNotANumberKeepsNone", "ProtectLevel", "high", 0, "0"},
};

class ValueFormTest : public ConfigTest, public ::testing::WithParamInterface<ValueFormCase> {};

TEST_P(ValueFormTest, LoadsAndWritesBack)
{
    const ValueFormCase& c = GetParam();
    WriteSetting(c.Key, c.Stored);

    EXPECT_EQ(OptionOf(CreateForm().Settings(), c.Key), c.Loaded);
    DestroyForm();

    EXPECT_EQ(IniFile(SettingsFile()).ReadString("ProgramSetting", c.Key, "(missing)"), c.Written);
}

INSTANTIATE_TEST_SUITE_P(Values, ValueFormTest, ::testing::ValuesIn(ValueForms),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigTest, LevelChosenWithOkSurvivesARestart)
{
    TConfigForm& form = CreateForm();
    form.open();
    form.cbProtect->setCurrentIndex(1);
    form.OkBtn->click();
    DestroyForm();
    EXPECT_EQ(IniFile(SettingsFile()).ReadString("ProgramSetting", "ProtectLevel", ""), "1");

    EXPECT_EQ(CreateForm().cbProtect->currentText().toStdString(), "Program Disable");
}

TEST_F(ConfigTest, UnwritableSettingsFileIsSilent)
{
    // A directory where the file should be: every write fails.
    std::filesystem::create_directory(SettingsFile());
    CreateForm().chVerify->setChecked(false);
    EXPECT_NO_THROW(DestroyForm());
    EXPECT_TRUE(Messages.Shown.empty());
    // The next start falls back to the defaults.
    EXPECT_TRUE(CreateForm().Settings().Verify);
}

// Every option reaches the field of ProgramSettings that its consumers read.
TEST_F(ConfigTest, SettingsReportEachControl)
{
    TConfigForm& form = CreateForm();
    const std::vector<std::pair<QCheckBox*, bool ProgramSettings::*>> controls = {
        {form.chSigRead, &ProgramSettings::SigCheckOnRead},
        {form.chSigVerify, &ProgramSettings::SigCheckOnVerify},
        {form.chSignature, &ProgramSettings::Signature},
        {form.chChipErase, &ProgramSettings::ChipErase},
        {form.chBankCheck, &ProgramSettings::BankCheck},
        {form.chWriteProg, &ProgramSettings::WriteProg},
        {form.chWriteData, &ProgramSettings::WriteData},
        {form.chWriteFuse, &ProgramSettings::WriteFuse},
        {form.chVerify, &ProgramSettings::Verify},
        {form.chProtect, &ProgramSettings::Protect},
    };
    for (const auto& [box, field] : controls) {
        const ProgramSettings before = form.Settings();
        box->toggle();
        const ProgramSettings after = form.Settings();
        EXPECT_NE(after.*field, before.*field) << box->objectName().toStdString();
        int changed = 0;
        for (const auto& [other, otherField] : controls)
            changed += (after.*otherField != before.*otherField);
        EXPECT_EQ(changed, 1) << box->objectName().toStdString() << " moved another option";
    }
    form.cbProtect->setCurrentIndex(2);
    EXPECT_EQ(form.Settings().ProtectLevel, 2);
}

}  // namespace
