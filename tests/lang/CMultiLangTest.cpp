// Choosing the language file, looking texts up and recording the ones the file lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LangTestDirectory.h"
#include "lang/CMultiLang.h"

namespace {

constexpr std::uint16_t EnglishUs = 0x0409;

struct EscapeRow {
    std::string Text;
    std::string Escaped;
};

TEST(CMultiLangEscape, EscapesAndReadsBack) {
    const std::vector<EscapeRow> rows = {
        {"File Open Error", "File Open Error"},
        {"a=b", "a\\qb"},
        {"==", "\\q\\q"},
        {"C:\\Temp", "C:\\\\Temp"},
        {"\\q", "\\\\q"},  // a literal backslash and q must not come back as "="
        {"=\\", "\\q\\\\"},
        {"", ""},
        {"\xE8\xAA\xAD\xE3\x81\xBF=", "\xE8\xAA\xAD\xE3\x81\xBF\\q"},  // UTF-8 bytes pass untouched
    };
    for (const EscapeRow& row : rows) {
        EXPECT_EQ(CMultiLang::EscapeKey(row.Text), row.Escaped) << row.Text;
        EXPECT_EQ(CMultiLang::UnescapeKey(row.Escaped), row.Text) << row.Escaped;
    }
}

TEST(CMultiLangEscape, UnescapesHandWrittenKeys) {
    const std::vector<EscapeRow> rows = {
        // {as read from the file, table key}
        {"\\x", "x"},              // a backslash before any other letter just vanishes
        {"\\Q", "Q"},              // only a small q stands for "="
        {"a\\", "a\\"},            // a lone backslash at the end is kept as it is
        {"\\\\\\", "\\\\"},        // a pair and a lone one at the end
        {"\\", "\\"},
        {"Default:a\\qb", "Default:a=b"},
    };
    for (const EscapeRow& row : rows) EXPECT_EQ(CMultiLang::UnescapeKey(row.Text), row.Escaped) << row.Text;
}

struct ChoiceRow {
    const char* Description;
    bool WriteSelection;
    std::string Selection;  // contents of language.ini
    std::uint16_t LangId;
    std::string Expected;   // file name in the executable's directory ("" the directory itself)
};

TEST(CMultiLangLoad, ChoosesTheLanguageFile) {
    const std::vector<ChoiceRow> rows = {
        {"no language.ini, English user", false, "", EnglishUs, "language.enu"},
        {"no language.ini, Japanese user", false, "", LangIdJapaneseJapan, "language.jpn"},
        {"Japanese outside Japan is English", false, "", 0x0011, "language.enu"},
        {"auto in capitals", true, "[Setting]\nLangFile=AUTO\n", LangIdJapaneseJapan, "language.jpn"},
        {"auto in mixed case", true, "[setting]\nlangfile=Auto\n", EnglishUs, "language.enu"},
        {"named file is lower-cased", true, "[Setting]\nLangFile=French.LNG\n", LangIdJapaneseJapan, "french.lng"},
        {"key missing", true, "[Setting]\nOther=x.lng\n", EnglishUs, "language.enu"},
        {"section missing", true, "[Other]\nLangFile=x.lng\n", EnglishUs, "language.enu"},
        {"empty value names the directory", true, "[Setting]\nLangFile=\n", EnglishUs, ""},
        {"parent directory", true, "[Setting]\nLangFile=../x.lng\n", EnglishUs, "language.enu"},
        {"absolute path", true, "[Setting]\nLangFile=/tmp/x.lng\n", LangIdJapaneseJapan, "language.jpn"},
        {"subdirectory", true, "[Setting]\nLangFile=sub/x.lng\n", EnglishUs, "language.enu"},
        {"backslash", true, "[Setting]\nLangFile=sub\\x.lng\n", EnglishUs, "language.enu"},
        {"two dots inside a name", true, "[Setting]\nLangFile=x..lng\n", EnglishUs, "language.enu"},
        {"malformed language.ini", true, "LangFile=x.lng\n[[[\n=\n", EnglishUs, "language.enu"},
    };
    for (const ChoiceRow& row : rows) {
        LangTestDirectory dir;
        if (row.WriteSelection) dir.Write("language.ini", row.Selection);
        const CMultiLang lang(dir.ExePath(), row.LangId);
        EXPECT_EQ(lang.LangFilePath, dir.Path() / row.Expected) << row.Description;
    }
}

TEST(CMultiLangLoad, ReadsTheLowerCasedFileNamed) {
    LangTestDirectory dir;
    dir.Write("language.ini", "[Setting]\nLangFile=Deutsch.LNG\n");
    dir.Write("deutsch.lng", "[Default]\nFile Open Error=Dateifehler\n");
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.Translate("File Open Error", "Default"), "Dateifehler");
}

TEST(CMultiLangLoad, EmptyChoiceStaysEnglishAndWritesNothing) {
    LangTestDirectory dir;
    dir.Write("language.ini", "[Setting]\nLangFile=\n");
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.Translate("File Open Error", "Default"), "File Open Error");
    EXPECT_EQ(lang.Translate("File Open Error", "Default"), "File Open Error");
    // The miss is in the table once even though it could not be written.
    EXPECT_EQ(lang.KeyList, std::vector<std::string>{"Default:File Open Error"});
    EXPECT_EQ(lang.ValueList, std::vector<std::string>{"File Open Error"});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"language.ini"});
}

TEST(CMultiLangLoad, UnsafeChoiceNeverTouchesTheNamedFile) {
    LangTestDirectory dir;
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("language.ini", "[Setting]\nLangFile=sub/victim.txt\n");
    dir.Write("sub/victim.txt", "[Default]\nX=Y\n");
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.Translate("X", "Default"), "X");
    EXPECT_EQ(dir.Read("sub/victim.txt"), "[Default]\nX=Y\n");
    EXPECT_EQ(dir.Read("language.enu"), "[Default]\nX=X\n");
}

// A language file as a translator leaves it: sections and keys in any case, escaped keys,
// values with "=" and quotes, a hand-made key that ends in a lone backslash.
const char* const TranslatedFile =
    "[default]\n"
    "file open error=Dateifehler\n"
    "Size\\qN=Gr\xC3\xB6\xC3\x9F" "e=N\n"
    "C:\\\\Temp=Ordner\n"
    "Ends\\=Ende\n"
    "After=Danach\n"
    "Case=first\n"
    "CASE=second\n"
    "Read=\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF\n"
    "[Button]\n"
    "Verify=Pr\xC3\xBC" "fen\n"
    "[CheckBox]\n"
    "Verify=Vergleichen\n"
    "Quoted=\"  spaced  \"\n";

struct LookupRow {
    std::string Text;
    std::string Section;
    std::string Expected;
};

TEST(CMultiLangTranslate, FindsEntriesOfTheFile) {
    LangTestDirectory dir;
    dir.Write("language.enu", TranslatedFile);
    CMultiLang lang(dir.ExePath(), EnglishUs);
    const std::vector<LookupRow> rows = {
        {"File Open Error", "Default", "Dateifehler"},
        {"FILE OPEN ERROR", "DEFAULT", "Dateifehler"},
        {"Size=N", "Default", "Gr\xC3\xB6\xC3\x9F" "e=N"},
        {"C:\\Temp", "Default", "Ordner"},
        {"Ends\\", "Default", "Ende"},
        {"After", "Default", "Danach"},
        {"case", "Default", "first"},
        {"Read", "Default", "\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF"},
        {"Verify", "Button", "Pr\xC3\xBC" "fen"},
        {"Verify", "CheckBox", "Vergleichen"},
        {"Quoted", "CheckBox", "  spaced  "},
        {"", "Default", ""},
    };
    for (const LookupRow& row : rows)
        EXPECT_EQ(lang.Translate(row.Text, row.Section), row.Expected) << row.Section << ":" << row.Text;
    EXPECT_EQ(dir.Read("language.enu"), TranslatedFile) << "a hit must not write";
}

TEST(CMultiLangTranslate, FoldsOnlyAsciiLetters) {
    LangTestDirectory dir;
    dir.Write("language.enu", "[Default]\n\xC3\x84nderung=changed\n");  // "Änderung"
    CMultiLang lang(dir.ExePath(), EnglishUs);
    ASSERT_NE(lang.FindEntry("DEFAULT:\xC3\x84NDERUNG"), nullptr);
    EXPECT_EQ(*lang.FindEntry("DEFAULT:\xC3\x84NDERUNG"), "changed");
    EXPECT_EQ(lang.FindEntry("Default:\xC3\xA4nderung"), nullptr);  // "ä" is not folded to "Ä"
}

TEST(CMultiLangTranslate, RecordsAMissOnceAndCreatesTheFile) {
    LangTestDirectory dir;
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.Translate("File Open Error", "Default"), "File Open Error");
    EXPECT_EQ(dir.Read("language.enu"), "[Default]\nFile Open Error=File Open Error\n");

    std::filesystem::remove(dir.File("language.enu"));
    EXPECT_EQ(lang.Translate("file open error", "Default"), "File Open Error");
    EXPECT_FALSE(dir.Exists("language.enu")) << "the second lookup must find the new table entry";
}

TEST(CMultiLangTranslate, AppendsEscapedKeysInOrderOfFirstWriting) {
    LangTestDirectory dir;
    dir.Write("language.enu", "[Button]\nRead=Lesen\n\n[Label]\nDevice=Ger\xC3\xA4t\n");
    {
        CMultiLang lang(dir.ExePath(), EnglishUs);
        EXPECT_EQ(lang.Translate("Program", "Button"), "Program");
        EXPECT_EQ(lang.Translate("a=b\\c", "Default"), "a=b\\c");
        EXPECT_EQ(lang.Translate("x = y", "Default"), "x = y");
        EXPECT_EQ(lang.Translate("Read", "Label"), "Read");
    }
    const std::string expected =
        "[Button]\nRead=Lesen\nProgram=Program\n\n"
        "[Label]\nDevice=Ger\xC3\xA4t\nRead=Read\n"
        "[Default]\na\\qb\\\\c=a=b\\c\nx \\q y=x = y\n";
    EXPECT_EQ(dir.Read("language.enu"), expected);

    // The next start finds every recorded text again and writes nothing.
    CMultiLang next(dir.ExePath(), EnglishUs);
    EXPECT_EQ(next.Translate("a=b\\c", "Default"), "a=b\\c");
    EXPECT_EQ(next.Translate("x = y", "Default"), "x = y");
    EXPECT_EQ(next.Translate("Program", "Button"), "Program");
    EXPECT_EQ(next.Translate("Read", "Button"), "Lesen");
    EXPECT_EQ(dir.Read("language.enu"), expected);
}

TEST(CMultiLangTranslate, TextThatCannotBeAnEntryIsKeptInTheTableOnly) {
    LangTestDirectory dir;
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.Translate("two\nlines", "Default"), "two\nlines");
    EXPECT_EQ(lang.Translate("two\nlines", "Default"), "two\nlines");
    EXPECT_EQ(lang.KeyList.size(), 1u);
    EXPECT_EQ(dir.Read("language.enu"), "");
}

TEST(CMultiLangLoad, LoadsTheWholeFileInOrder) {
    LangTestDirectory dir;
    dir.Write("language.enu", "[Form]\nA=1\n[Default]\nB\\q=2\nC=3\n");
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.KeyList, (std::vector<std::string>{"Form:A", "Default:B=", "Default:C"}));
    EXPECT_EQ(lang.ValueList, (std::vector<std::string>{"1", "2", "3"}));

    // Loading again starts from an empty table.
    lang.LoadLanguage(dir.ExePath());
    EXPECT_EQ(lang.KeyList.size(), 3u);
}

}  // namespace

namespace {

// An installed program: language.ini and the language files it writes lie in the user's folder,
// the shipped files in share/pelorix. A shipped file is read where it lies and never written; a
// file of the user's own of the same name comes first.
TEST(CMultiLangLoad, ReadsAShippedFileOnlyWhenTheUsersFolderLacksIt) {
    LangTestDirectory user;
    ScratchDirectory shipped;
    WriteText(shipped.File("language.jpn"), "[Default]\nOpen=Shipped\n");
    const std::string shippedText = ReadText(shipped.File("language.jpn"));
    constexpr std::uint16_t Japanese = LangIdJapaneseJapan;

    CMultiLang fromShipped(user.ExePath(), Japanese, shipped.Path());
    EXPECT_EQ(fromShipped.LangFilePath, shipped.File("language.jpn"));
    EXPECT_EQ(fromShipped.Translate("Open", "Default"), "Shipped");
    EXPECT_EQ(fromShipped.Translate("Close", "Default"), "Close");
    EXPECT_EQ(ReadText(shipped.File("language.jpn")), shippedText) << "a shipped file is never written";
    EXPECT_FALSE(std::filesystem::exists(shipped.File("language.jpn.lock")));

    // English ships no file: misses go to the user's folder as before.
    CMultiLang english(user.ExePath(), EnglishUs, shipped.Path());
    EXPECT_EQ(english.Translate("Close", "Default"), "Close");
    EXPECT_EQ(user.Read("language.enu"), "[Default]\nClose=Close\n");

    user.Write("language.jpn", "[Default]\nOpen=Own\n");
    CMultiLang own(user.ExePath(), Japanese, shipped.Path());
    EXPECT_EQ(own.Translate("Open", "Default"), "Own");
    EXPECT_EQ(own.Translate("Close", "Default"), "Close");
    EXPECT_NE(user.Read("language.jpn").find("Close=Close"), std::string::npos) << "the user's own file records misses";
}

}  // namespace
