// The fuse panel against a virtual ATmega328P: reads show the byte as two upper-case hex digits,
// writes send the low 8 bits of the number the box begins with, and a box without a number
// writes nothing and says so. A read or write that did not happen says so too, and a failed
// read leaves its box empty. The panel knows which boxes the user typed.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "ConfigFixture.h"
#include "commands/FuseText.h"

namespace {

QLineEdit* Edit(TConfigForm& f, int fuse)
{
    return fuse == 0 ? f.edLFuse : fuse == 1 ? f.edHFuse : f.edEFuse;
}

QPushButton* ReadButton(TConfigForm& f, int fuse)
{
    return fuse == 0 ? f.LFReadBtn : fuse == 1 ? f.HFReadBtn : f.EFReadBtn;
}

QPushButton* WriteButton(TConfigForm& f, int fuse)
{
    return fuse == 0 ? f.LFWriteBtn : fuse == 1 ? f.HFWriteBtn : f.EFWriteBtn;
}

enum class Reach { Present, NoPort, SilentChip, LineDiesMidway };

struct ReadCase {
    const char* Name;
    int Fuse;
    std::uint8_t OnChip;
    Reach Target;
    const char* Shown;  // empty: the read failed, with its message
};

const ReadCase ReadCases[] = {
    {"LowWithLeadingZero", 0, 0x0F, Reach::Present, "0F"},
    {"HighUpperCase", 1, 0xD9, Reach::Present, "D9"},
    {"Extended", 2, 0xFD, Reach::Present, "FD"},
    {"AnUnprogrammedFuseReadsFF", 2, 0xFF, Reach::Present, "FF"},
    {"NoPortLeavesTheBoxEmpty", 1, 0x00, Reach::NoPort, ""},
    {"SilentChipLeavesTheBoxEmpty", 0, 0x00, Reach::SilentChip, ""},
    {"DeadLineLeavesTheBoxEmpty", 0, 0x00, Reach::LineDiesMidway, ""},
};

class FuseReadTest : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FuseReadTest, ShowsTheFuseByte)
{
    const ReadCase& c = GetParam();
    TConfigForm& form = CreateForm();
    Target->Fuses()[c.Fuse] = c.OnChip;
    switch (c.Target) {
    case Reach::Present: break;
    case Reach::NoPort: Host.Port = "/dev/ttyNOWHERE"; break;
    case Reach::SilentChip: Target->FailProgrammingEnables(-1); break;
    // Programming mode is entered; the line fails within the read instruction.
    case Reach::LineDiesMidway: Target->FailLineAfter(170); break;
    }
    Edit(form, c.Fuse)->setText("old");

    ReadButton(form, c.Fuse)->click();

    EXPECT_EQ(Edit(form, c.Fuse)->text().toStdString(), c.Shown);
    for (int other = 0; other < 3; ++other) {
        if (other != c.Fuse) {
            EXPECT_TRUE(Edit(form, other)->text().isEmpty());
        }
    }
    if (std::string(c.Shown).empty()) {
        // The message first, then (where the link could not be brought up) what the line showed.
        ASSERT_EQ(Messages.Shown.size(), 1u);
        EXPECT_EQ(Messages.Shown[0].substr(0, Messages.Shown[0].find('\n')), "T(Fuse Read Error)");
    } else {
        EXPECT_TRUE(Messages.Shown.empty());
    }
    EXPECT_FALSE(form.FuseTyped(c.Fuse));
    EXPECT_FALSE(Target->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Reads, FuseReadTest, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct WriteCase {
    const char* Name;
    int Fuse;
    const char* Text;
    std::optional<std::uint8_t> Written;  // nothing: refused with the message
    const char* Shown;                    // the box afterwards
};

// No fuse layout is selected here: the classic forcing of the high fuse applies.
const WriteCase WriteCases[] = {
    {"LowWithBlankAndPrefix", 0, " 0xe4", 0xE4, " 0xe4"},
    {"HighForcesItsSafetyBits", 1, "E0", 0xC1, "C1"},  // the box shows what was written
    {"HighAllOnes", 1, "FF", 0xDF, "DF"},
    {"HighUnchangedByTheGuard", 1, "0xc1", 0xC1, "0xc1"},
    {"ExtendedStopsAtTheFirstNonDigit", 2, "12zz", 0x12, "12zz"},
    {"NegativeInTwosComplement", 0, "-1", 0xFF, "-1"},
    {"OnlyTheLowEightBits", 0, "1A5", 0xA5, "1A5"},
    {"LettersAreRefused", 0, "zz", std::nullopt, "zz"},
    {"EmptyBoxIsRefused", 2, "", std::nullopt, ""},
    {"HighBoxWithoutANumberIsRefused", 1, "g1", std::nullopt, "g1"},
};

class FuseWriteTest : public ConfigTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FuseWriteTest, WritesTheBoxValue)
{
    const WriteCase& c = GetParam();
    TConfigForm& form = CreateForm();
    const auto before = Target->Fuses();
    Edit(form, c.Fuse)->setText(c.Text);

    WriteButton(form, c.Fuse)->click();

    EXPECT_EQ(Edit(form, c.Fuse)->text().toStdString(), c.Shown);
    if (c.Written) {
        EXPECT_EQ(Target->Fuses()[c.Fuse], *c.Written);
        EXPECT_TRUE(Messages.Shown.empty());
    } else {
        EXPECT_EQ(Target->Fuses(), before);
        EXPECT_EQ(Target->Counters().Opens, 0u) << "the chip was touched for a refused value";
        // The refusal names the box.
        const char* named[] = {"The low fuse box does not hold a hexadecimal number.",
                               "The high fuse box does not hold a hexadecimal number.",
                               "The extended fuse box does not hold a hexadecimal number."};
        EXPECT_EQ(Messages.Shown, std::vector<std::string>{"T(" + std::string(named[c.Fuse]) + ")"});
    }
    EXPECT_FALSE(Target->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Writes, FuseWriteTest, ::testing::ValuesIn(WriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A chip that cannot be reached, and one whose lock bits protect its fuses: it takes the write
// and keeps its value, which only the read-back shows.
// What the link noted for an earlier command (a chip maybe left in reset, a drop back to the
// factory clock's rate) belongs to that command: a fuse read or write starts afresh, and its
// message, or its silence, tells only of itself.
TEST_F(ConfigTest, TheFusePanelDoesNotRepeatTheNotesOfAnEarlierCommand)
{
    TConfigForm& form = CreateForm();
    const auto earlierCommandNoted = [this] {
        Host.ResetMayBeHeld = true;
        Host.AtFactoryClockRate = true;
    };
    earlierCommandNoted();
    form.LFReadBtn->click();
    earlierCommandNoted();
    form.edHFuse->setText("D9");
    form.HFWriteBtn->click();
    EXPECT_TRUE(Messages.Shown.empty()) << Messages.Shown.front();

    earlierCommandNoted();
    Host.Port = "/dev/ttyNOWHERE";
    form.LFReadBtn->click();
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].find("reset"), std::string::npos) << Messages.Shown[0];
    EXPECT_EQ(Messages.Shown[0].find("1 MHz"), std::string::npos) << Messages.Shown[0];
}

TEST_F(ConfigTest, AWriteThatDoesNotHappenSaysSo)
{
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "fuses locked" : "no programming mode");
        TConfigForm& form = CreateForm();
        Messages.Shown.clear();
        if (locked)
            Target->LockBits() = 0xFE;  // LB1 programmed
        else
            Target->FailProgrammingEnables(-1);
        form.edLFuse->setText("E2");
        form.LFWriteBtn->click();
        ASSERT_EQ(Messages.Shown.size(), 1u);
        EXPECT_EQ(Messages.Shown[0].substr(0, Messages.Shown[0].find('\n')), "T(Fuse Write Error)");
        EXPECT_EQ(form.edLFuse->text(), "E2");
        EXPECT_EQ(Target->Fuses()[0], Target->Chip().FuseDefaults[0]);
        EXPECT_FALSE(Target->IsOpen());
    }
}

// Only the user's typing makes a box's value the user's; a Read's value is the chip's own, and
// an emptied box holds nothing.
TEST_F(ConfigTest, TheFusePanelKnowsWhichBoxesWereTyped)
{
    TConfigForm& form = CreateForm();
    for (int fuse = 0; fuse < 3; ++fuse)
        EXPECT_FALSE(form.FuseTyped(fuse));

    QTest::keyClicks(form.edLFuse, "E2");
    QTest::keyClicks(form.edHFuse, "D9");
    EXPECT_TRUE(form.FuseTyped(0));
    EXPECT_TRUE(form.FuseTyped(1));
    EXPECT_FALSE(form.FuseTyped(2));

    form.LFReadBtn->click();  // the chip's value replaces the typed one
    EXPECT_EQ(form.FuseText(0), "62");
    EXPECT_FALSE(form.FuseTyped(0));
    QTest::keyClick(form.edLFuse, Qt::Key_Backspace);
    QTest::keyClicks(form.edLFuse, "4");
    EXPECT_TRUE(form.FuseTyped(0));  // typed over the read value: the user's now

    QTest::keyClick(form.edHFuse, Qt::Key_Backspace);
    QTest::keyClick(form.edHFuse, Qt::Key_Backspace);
    EXPECT_FALSE(form.FuseTyped(1));  // emptied by the user

    form.edEFuse->setText("FD");  // not typed
    EXPECT_FALSE(form.FuseTyped(2));

    Host.Port = "/dev/ttyNOWHERE";
    form.LFReadBtn->click();  // a failed read empties the box
    EXPECT_FALSE(form.FuseTyped(0));

    QTest::keyClicks(form.edEFuse, "0");
    form.ClearFuseBoxes();
    EXPECT_FALSE(form.FuseTyped(2));
    EXPECT_FALSE(form.FuseTyped(3));
}

// Enter presses the focused button; in a fuse box it still goes to OK.
TEST_F(ConfigTest, EnterPressesTheFocusedButton)
{
    TConfigForm& form = CreateForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto pressEnterOn = [&form](QWidget* widget) {
        widget->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), widget);
        QTest::keyClick(widget, Qt::Key_Return);
        return form.result();
    };

    Target->Fuses()[1] = 0xD9;
    form.setResult(-1);
    EXPECT_EQ(pressEnterOn(form.HFReadBtn), -1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.FuseText(1), "D9");

    form.edLFuse->setText("E2");
    EXPECT_EQ(pressEnterOn(form.LFWriteBtn), -1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Target->Fuses()[0], 0xE2);

    EXPECT_EQ(pressEnterOn(form.CancelBtn), QDialog::Rejected);
    EXPECT_FALSE(form.Accepted);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.setResult(-1);
    EXPECT_EQ(pressEnterOn(form.edEFuse), QDialog::Accepted);
    EXPECT_TRUE(form.Accepted);
}

TEST_F(ConfigTest, HandlersIgnoreASenderOutsideThePanel)
{
    TConfigForm& form = CreateForm();
    form.edLFuse->setText("E2");
    form.FReadBtnClick(form.OkBtn);
    form.FWriteBtnClick(form.LFReadBtn);  // a read button is not a write button
    EXPECT_EQ(form.FuseText(0), "E2");
    EXPECT_EQ(Target->Counters().Opens, 0u);
    EXPECT_TRUE(Messages.Shown.empty());
}

TEST_F(ConfigTest, FuseBoxesAreReportedAndCleared)
{
    TConfigForm& form = CreateForm();
    form.edLFuse->setText("62");
    form.edHFuse->setText("D9");
    form.edEFuse->setText("FD");
    EXPECT_EQ(form.FuseText(0), "62");
    EXPECT_EQ(form.FuseText(1), "D9");
    EXPECT_EQ(form.FuseText(2), "FD");
    EXPECT_EQ(form.FuseText(3), "");
    form.ClearFuseBoxes();
    for (int fuse = 0; fuse < 3; ++fuse)
        EXPECT_EQ(form.FuseText(fuse), "");
}

}  // namespace
