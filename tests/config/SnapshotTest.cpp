// Closing the dialog: OK (button or Enter) keeps the changes; Cancel, Esc and the close box put
// the nine persisted options back, while BankCheck, WriteFuse and the fuse boxes keep what the
// user left in them.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "ConfigFixture.h"

namespace {

struct CloseCase {
    const char* Name;
    std::function<void(TConfigForm&)> Close;
    bool Kept;
};

const CloseCase CloseCases[] = {
    {"OkButton", [](TConfigForm& f) { f.OkBtn->click(); }, true},
    {"EnterKey", [](TConfigForm& f) { QTest::keyClick(f.chVerify, Qt::Key_Return); }, true},
    {"CancelButton", [](TConfigForm& f) { f.CancelBtn->click(); }, false},
    {"EscapeKey", [](TConfigForm& f) { QTest::keyClick(f.chVerify, Qt::Key_Escape); }, false},
    {"CloseBox", [](TConfigForm& f) { f.close(); }, false},
};

class CloseTest : public ConfigTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, KeepsOrRestoresTheOptions)
{
    TConfigForm& form = CreateForm();
    form.open();
    ASSERT_TRUE(form.isVisible());
    form.chVerify->setChecked(false);
    form.chSigRead->setChecked(false);
    form.chProtect->setChecked(true);
    form.cbProtect->setCurrentIndex(-1);
    form.chBankCheck->setChecked(false);
    form.chWriteFuse->setChecked(false);
    form.edLFuse->setText("E2");
    form.chVerify->setFocus();

    GetParam().Close(form);

    EXPECT_FALSE(form.isVisible());
    const ProgramSettings s = form.Settings();
    EXPECT_EQ(s.Verify, !GetParam().Kept);
    EXPECT_EQ(s.SigCheckOnRead, !GetParam().Kept);
    EXPECT_EQ(s.Protect, GetParam().Kept);
    EXPECT_EQ(s.ProtectLevel, GetParam().Kept ? -1 : 0);
    // Not persisted, so never restored.
    EXPECT_FALSE(s.BankCheck);
    EXPECT_FALSE(s.WriteFuse);
    EXPECT_EQ(form.FuseText(0), "E2");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest, ::testing::ValuesIn(CloseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each showing takes its own snapshot: what OK kept the first time is what Cancel restores to.
TEST_F(ConfigTest, CancelRestoresWhatTheLastOkKept)
{
    TConfigForm& form = CreateForm();
    form.open();
    form.cbProtect->setCurrentIndex(2);
    form.OkBtn->click();

    form.open();
    form.cbProtect->setCurrentIndex(0);
    form.chSignature->setChecked(false);
    form.CancelBtn->click();

    EXPECT_EQ(form.Settings().ProtectLevel, 2);
    EXPECT_TRUE(form.Settings().Signature);
}

}  // namespace
