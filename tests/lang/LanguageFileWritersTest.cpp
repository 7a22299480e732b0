// The language file as several programs write it: the entries each records and the lines a
// translator wrote all stay, whatever runs at the same time and however full the disk is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "LangTestDirectory.h"
#include "lang/CMultiLang.h"
#include "platform/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"

namespace {

constexpr std::uint16_t EnglishUs = 0x0409;

const char* const TranslatorsFile =
    "[Default]\n"
    "File Open Error=Dateifehler\n"
    "File Save Error=Speicherfehler\n"
    "[Button]\n"
    "Read=Lesen\n";

std::string TextOf(int program, int text) {
    return "Message " + std::to_string(text) + " of program " + std::to_string(program);
}

// Six programs at once, each meeting texts of its own that the file lacks (as six pelorix-cli
// runs under one locale do): every program's entries end up in the file beside the
// translator's.
TEST(LanguageFileWritersTest, ProgramsWritingAtOnceLoseNoEntry) {
    constexpr int Programs = 6;
    constexpr int TextsEach = 30;
    LangTestDirectory dir;
    dir.Write("language.ini", "[Setting]\nLangFile=mine.lng\n");
    dir.Write("mine.lng", TranslatorsFile);

    std::vector<pid_t> children;
    for (int program = 0; program < Programs; ++program) {
        children.push_back(StartChild([&, program] {
            CMultiLang lang(dir.ExePath(), EnglishUs);
            for (int text = 0; text < TextsEach; ++text) lang.Translate(TextOf(program, text), "Default");
            return lang.Translate("File Open Error", "Default") == "Dateifehler" ? 0 : 1;
        }));
    }
    for (pid_t child : children) EXPECT_EQ(WaitChild(child), 0);

    const IniFile file(dir.File("mine.lng"));
    EXPECT_EQ(file.ReadString("Default", "File Open Error", ""), "Dateifehler");
    EXPECT_EQ(file.ReadString("Default", "File Save Error", ""), "Speicherfehler");
    EXPECT_EQ(file.ReadString("Button", "Read", ""), "Lesen");
    EXPECT_EQ(file.ReadSection("Default").size(), 2u + Programs * TextsEach);
    for (int program = 0; program < Programs; ++program)
        for (int text = 0; text < TextsEach; ++text)
            EXPECT_EQ(file.ReadString("Default", TextOf(program, text), ""), TextOf(program, text));
}

// The disk fills up while a miss is recorded: the text stays English for the run and the
// translator's file is still there, whole.
TEST(LanguageFileWritersTest, AFullDiskLeavesTheTranslatorsFileWhole) {
    LangTestDirectory dir;
    dir.Write("language.enu", TranslatorsFile);
    const int result = RunWithFileSizeLimit(30, [&] {
        CMultiLang lang(dir.ExePath(), EnglishUs);
        return lang.Translate("A text the file lacks", "Default") == "A text the file lacks" ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dir.Read("language.enu"), TranslatorsFile);
}

// What cannot be a language file is refused and its cause kept for the front ends to tell; a
// missing file, or the empty choice that names the folder itself, is normal and quiet.
TEST(LanguageFileWritersTest, AFileThatCannotBeALanguageFileIsRefusedWithItsCause) {
    struct Case {
        const char* Selection;  // language.ini; nullptr: none
        const char* Make;       // what stands at the language file's place
        FileReadProblem Problem;
    };
    const Case cases[] = {
        {nullptr, "folder", FileReadProblem::Folder},
        {nullptr, "pipe", FileReadProblem::NotRegularFile},
        {nullptr, "huge", FileReadProblem::TooLarge},
        {nullptr, "nothing", FileReadProblem::None},
        {"[Setting]\nLangFile=\n", "nothing", FileReadProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Make);
        LangTestDirectory dir;
        if (c.Selection) dir.Write("language.ini", c.Selection);
        const std::string make = c.Make;
        if (make == "folder") std::filesystem::create_directory(dir.File("language.enu"));
        if (make == "pipe") {
            ASSERT_EQ(mkfifo(dir.File("language.enu").c_str(), 0600), 0);
        }
        if (make == "huge") {
            dir.Write("language.enu", "[Default]\nX=Y\n");
            std::filesystem::resize_file(dir.File("language.enu"), MaxDataFileBytes + 1);
        }
        CMultiLang lang(dir.ExePath(), EnglishUs);
        EXPECT_EQ(lang.LangFileProblem, c.Problem);
        EXPECT_EQ(lang.Translate("X", "Default"), "X");
        if (make == "huge") {
            EXPECT_EQ(std::filesystem::file_size(dir.File("language.enu")), MaxDataFileBytes + 1);
        }
    }
}

TEST(LanguageFileWritersTest, TheChosenNameIsLowerCasedEveryLetter) {
    LangTestDirectory dir;
    dir.Write("language.ini", "[Setting]\nLangFile=M\xC3\x84RCHEN.LNG\n");  // "MÄRCHEN.LNG"
    dir.Write("m\xC3\xA4rchen.lng", "[Default]\nFile Open Error=Dateifehler\n");
    CMultiLang lang(dir.ExePath(), EnglishUs);
    EXPECT_EQ(lang.LangFilePath, dir.File("m\xC3\xA4rchen.lng"));
    EXPECT_EQ(lang.Translate("File Open Error", "Default"), "Dateifehler");
}

}  // namespace
