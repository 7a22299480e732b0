// The shipped Japanese language file on the real forms: it covers every text that both forms
// write on a first start, and with it chosen the windows and their messages are Japanese.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <set>

#include <QTest>
#include <chrono>

#include "WindowFixture.h"
#include "app/ProductionForm.h"
#include "app/ProgramForms.h"
#include "app/QtTranslations.h"
#include "sim/SimChipFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t EnglishUs = 0x0409;

fs::path ShippedJapanese() { return fs::path(PELORIX_SOURCE_DIR) / "resources" / "language.jpn"; }

class JapaneseWindowTest : public WindowFixture {
protected:
    void UseJapanese() {
        fs::copy_file(ShippedJapanese(), Dir / "language.jpn", fs::copy_options::overwrite_existing);
        WriteFile("language.ini", "[Setting]\nLangFile=language.jpn\n");
    }
};

// Texts that are rightly the same in Japanese: the product name, "OK", the menu separator and
// the tool-bar separator's caption, which is never shown.
// Names that are the same in every language: the program's, a button's, products'.
const std::set<std::string> KeptAsTheyAre = {"Form:Pelorix KX4", "Button:OK", "MenuItem:-", "Button:ToolButton1",
                                             "ComboBox:USBasp", "ComboBox:SerialUPDI"};

// The form texts come from the program itself: both forms started without a language file
// record every caption, item, filter and font of theirs, and each of those needs a Japanese
// entry, so a control added later without a translation fails here.
TEST_F(JapaneseWindowTest, ShippedFileCoversEveryTextBothFormsRecord) {
    StartWindow(true);
    StopWindow();
    const CMultiLang recorded(Dir / "pelorix", EnglishUs);
    ASSERT_EQ(recorded.LangFilePath, Dir / "language.enu");
    // Both forms with all their kinds of control; far fewer would mean the start wrote nothing.
    ASSERT_GE(recorded.KeyList.size(), 50u);

    // Read through its own copy, in a directory of its own, so that lookups leave the shipped file alone.
    const fs::path japaneseDir = Dir / "japanese";
    fs::create_directory(japaneseDir);
    fs::copy_file(ShippedJapanese(), japaneseDir / "language.jpn");
    const CMultiLang japanese(japaneseDir / "pelorix", LangIdJapaneseJapan);
    ASSERT_EQ(japanese.LangFilePath, japaneseDir / "language.jpn");
    for (std::size_t i = 0; i < recorded.KeyList.size(); ++i) {
        const std::string& key = recorded.KeyList[i];
        const std::string* value = japanese.FindEntry(key);
        ASSERT_NE(value, nullptr) << "no Japanese entry for " << key;
        if (key.rfind("Font:", 0) == 0) {
            FontSpec font;
            CMultiLang::SetFontFromSpec(font, *value);
            EXPECT_EQ(font.Charset, 128) << key;
            EXPECT_FALSE(font.Name.empty()) << key;
        } else if (!KeptAsTheyAre.count(key)) {
            EXPECT_NE(*value, recorded.ValueList[i]) << "left in English: " << key;
        }
    }
}

TEST_F(JapaneseWindowTest, ChosenJapaneseFileMakesBothFormsAndMessagesJapanese) {
    UseJapanese();
    const std::string shipped = ReadFile("language.jpn");
    StartWindow(true);

    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Pelorix KX4"));
    EXPECT_EQ(Form->ReadBtn->text(), QStringLiteral("読込"));
    EXPECT_EQ(Form->BlankCheckBtn->text(), QStringLiteral("ブランク"));
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("品種"));
    EXPECT_EQ(Form->File1->title(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(Form->Tool1->title(), QStringLiteral("ツール(&T)"));
    EXPECT_EQ(Form->mnCodeLoad->text(), QStringLiteral("コードメモリデータの読み込み(&L)..."));
    EXPECT_EQ(Form->font().family(), QStringLiteral("IPAPGothic"));

    EXPECT_EQ(Config->windowTitle(), QStringLiteral("設定"));
    EXPECT_EQ(Config->ProgramBox->title(), QStringLiteral("書き込み"));
    EXPECT_EQ(Config->ReadBox->title(), QStringLiteral("読み込み"));
    EXPECT_EQ(Config->VerifyBox->title(), QStringLiteral("ベリファイ"));
    EXPECT_EQ(Config->FuseBox->title(), QStringLiteral("ヒューズ"));
    EXPECT_EQ(Config->chSignature->text(), QStringLiteral("シグネチャチェック"));
    EXPECT_EQ(Config->CancelBtn->text(), QStringLiteral("キャンセル"));

    // A message goes through the same file.
    ChosenFile = (Dir / "missing.hex").string();
    Form->mnCodeLoad->trigger();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"ファイルオープンエラー"});
    Recorder.Messages.clear();
    WriteFile("notes.hex", "firmware notes\n");
    ChosenFile = (Dir / "notes.hex").string();
    Form->mnCodeLoad->trigger();
    EXPECT_EQ(Recorder.Messages,
              std::vector<std::string>{"Pelorixが読めるイメージファイルではありません。読めるのはIntel HEX、Motorola "
                                       "Sレコード、AVRのELFプログラム、名前が.binの生のバイナリファイルです。"});

    // Every text looked up was found: nothing was appended to the shipped file.
    EXPECT_EQ(ReadFile("language.jpn"), shipped);
}

// The Production window in Japanese: its captions, everything its job summary says, and what a
// worker says of a chip of another device, each found in the shipped file.
TEST_F(JapaneseWindowTest, TheProductionWindowFindsEveryTextInTheShippedFile) {
    UseJapanese();
    const std::string shipped = ReadFile("language.jpn");
    StartWindow();
    WriteFile("firmware.hex", ":0400000001020304F2\n:00000001FF\n");
    WriteFile("job.ini", "[Job]\nDevice=ATtiny13\nCodeFile=firmware.hex\nLockLevel=1\nBlankCheck=yes\nLogFile=log.csv\n"
                         "[Fuses]\nBits=-CKDIV8\n[SerialNumber]\nMemory=Code\nAddress=0x100\nWidth=4\nForm=decimal\n"
                         "First=1\nLast=9999\nCounterFile=serial.txt\n");
    std::filesystem::create_directory(Dir / "chips");
    WriteFile("chips/1.chip", *NewChipStateText("ATmega328P"));
    Form->mnProduction->trigger();
    TProductionForm* production = Form->Production;
    ASSERT_NE(production, nullptr);
    EXPECT_EQ(production->StartBtn->text(), QStringLiteral("開始"));
    EXPECT_EQ(production->FusesLbl->text(), QStringLiteral("ヒューズ"));
    ChosenFile = (Dir / "job.ini").string();
    production->LoadJobBtn->click();
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    EXPECT_EQ(production->LockValue->text(), QStringLiteral("レベル1: 書き込み禁止"));
    ChosenFile = (Dir / "chips").string();
    production->SimSocketsBtn->click();
    production->StartBtn->click();
    ASSERT_EQ(production->Rows().size(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!production->Rows()[0].State->text().contains(QStringLiteral("ソケットにあるのは")) &&
           std::chrono::steady_clock::now() < deadline)
        QTest::qWait(20);
    EXPECT_EQ(production->Rows()[0].State->text(),
              QStringLiteral("チップを待っています: ソケットにあるのは ATmega328P (1E 95 0F) で、ジョブの ATtiny13 ではありません"));
    production->StopBtn->click();
    while (production->StopBtn->isEnabled() && std::chrono::steady_clock::now() < deadline) QTest::qWait(20);
    EXPECT_EQ(ReadFile("language.jpn"), shipped) << "every text looked up was found";
}

// Qt's own texts follow the window's language: the Yes and No of the fuse question are
// Japanese beside its Japanese text. Where Qt's translation is missing they stay English, and
// nothing is said; an English window keeps them English.
TEST_F(JapaneseWindowTest, QtsOwnButtonsFollowTheWindowsLanguage) {
    ASSERT_TRUE(fs::exists(fs::path(QtTranslationsFolder().toStdString()) / "qtbase_ja.qm"))
        << "Qt's Japanese translation is missing: install qt6-translations-l10n (tools/packages.txt)";
    auto yesAndNo = [] {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text() + "|" + box.button(QMessageBox::No)->text();
    };
    const QString english = yesAndNo();
    ASSERT_EQ(english, "&Yes|&No");

    UseJapanese();
    ProgramForms forms = CreateProgramForms();
    const QString japanese = yesAndNo();
    EXPECT_EQ(japanese, QStringLiteral("はい(&Y)|いいえ(&N)"));
    DestroyProgramForms(forms);
    EXPECT_EQ(yesAndNo(), english) << "Qt's texts outlive the window";

    // Qt's translation missing: English buttons, and no message.
    StartWindow();
    EXPECT_FALSE(InstallQtTranslations(Form->Lang, QString::fromStdString((Dir / "no-translations").string())));
    EXPECT_EQ(yesAndNo(), english);
    EXPECT_TRUE(InstallQtTranslations(Form->Lang));
    EXPECT_EQ(yesAndNo(), japanese);
    StopWindow();
    EXPECT_TRUE(Recorder.Messages.empty());

    // An English window.
    WriteFile("language.ini", "[Setting]\nLangFile=language.enu\n");
    StartWindow();
    EXPECT_EQ(Form->Lang.LangFilePath.extension(), ".enu");
    EXPECT_FALSE(InstallQtTranslations(Form->Lang));
    EXPECT_EQ(yesAndNo(), english);
    RemoveQtTranslations();
}

// The Japanese texts fit where they stand: the fuse labels whole, the tool bar's captions apart,
// the long tool tips wrapped (rich text, which Qt wraps), the chip clock's on its box too, and
// every menu of the bar with its key.
TEST_F(JapaneseWindowTest, TheJapaneseTextsFitWhereTheyStand) {
    UseJapanese();
    StartWindow(true);
    for (QLabel* label : {Config->LFuseLbl, Config->HFuseLbl, Config->EFuseLbl}) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_LT(label->geometry().right(), Config->edLFuse->x()) << "the label runs into its box";
    }
    EXPECT_LE(Config->FuseBox->geometry().right(), Config->OkBtn->x());
    const QToolButton* buttons[] = {Form->ReadBtn, Form->ProgBtn, Form->VerifyBtn, Form->BuffClrBtn,
                                    Form->DevEraseBtn, Form->BlankCheckBtn, Form->StopBtn};
    for (const QToolButton* button : buttons)
        EXPECT_GE(button->width() - button->fontMetrics().horizontalAdvance(button->text()), 8)
            << button->objectName().toStdString() << " " << button->text().toStdString();
    for (QWidget* widget : std::initializer_list<QWidget*>{Config->chFastTransfers, Config->ChipClockLbl, Config->edChipClock})
        EXPECT_TRUE(Qt::mightBeRichText(widget->toolTip())) << widget->objectName().toStdString();
    EXPECT_EQ(Config->edChipClock->toolTip(), Config->ChipClockLbl->toolTip());
    for (QAction* menu : Form->MainMenu->actions())
        EXPECT_TRUE(menu->text().contains(QLatin1Char('&'))) << "no key for " << menu->text().toStdString();
}

TEST(QtLanguageOfLanguageFile, TakesTheLanguageFromTheExtension) {
    EXPECT_EQ(QtLanguageOfLanguageFile("/opt/pelorix/language.jpn"), "ja");
    EXPECT_EQ(QtLanguageOfLanguageFile("language.JPN"), "ja");
    EXPECT_EQ(QtLanguageOfLanguageFile("language.deu"), "de");
    EXPECT_EQ(QtLanguageOfLanguageFile("language.chs"), "zh_CN");
    EXPECT_EQ(QtLanguageOfLanguageFile("language.enu"), "");
    EXPECT_EQ(QtLanguageOfLanguageFile("language.xyz"), "");
    EXPECT_EQ(QtLanguageOfLanguageFile("language"), "");
}

}  // namespace
