// The fuse panel against a virtual ATmega328P: reads show the byte as two upper-case hex digits,
// writes send the low 8 bits of the number the box begins with, and a box without a number
// writes nothing and says so.
#include <QLineEdit>
#include <QPushButton>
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

struct ReadCase {
    const char* Name;
    int Fuse;
    std::uint8_t OnChip;
    bool TargetPresent;
    const char* Shown;
};

const ReadCase ReadCases[] = {
    {"LowWithLeadingZero", 0, 0x0F, true, "0F"},
    {"HighUpperCase", 1, 0xD9, true, "D9"},
    {"Extended", 2, 0xFD, true, "FD"},
    {"NoTargetShowsFF", 1, 0x00, false, "FF"},
};

class FuseReadTest : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FuseReadTest, ShowsTheFuseByte)
{
    const ReadCase& c = GetParam();
    TConfigForm& form = CreateForm();
    Target->Fuses()[c.Fuse] = c.OnChip;
    if (!c.TargetPresent)
        Host.Port = "/dev/ttyNOWHERE";
    Edit(form, c.Fuse)->setText("old");

    ReadButton(form, c.Fuse)->click();

    EXPECT_EQ(Edit(form, c.Fuse)->text().toStdString(), c.Shown);
    for (int other = 0; other < 3; ++other) {
        if (other != c.Fuse) {
            EXPECT_TRUE(Edit(form, other)->text().isEmpty());
        }
    }
    EXPECT_TRUE(Messages.Shown.empty());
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

// No fuse layout is selected here: the designed forcing of the high fuse applies.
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
        EXPECT_EQ(Messages.Shown, std::vector<std::string>{"T(" + std::string(FuseTextRefusal) + ")"});
    }
    EXPECT_FALSE(Target->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Writes, FuseWriteTest, ::testing::ValuesIn(WriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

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
