#include "platform/IniFile.h"

#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class IniFileRead : public ::testing::Test, public ScratchDirectory {
protected:
    IniFile Ini(const std::string& contents)
    {
        WriteText(File("test.ini"), contents);
        return IniFile(File("test.ini"));
    }
};

struct ReadCase {
    const char* What;
    const char* Contents;
    const char* Section;
    const char* Key;
    const char* Expected; // what ReadString gives with the default "DEF"
};

TEST_F(IniFileRead, ReadStringCases)
{
    const ReadCase cases[] = {
        {"plain entry", "[S]\nkey=value\n", "S", "key", "value"},
        {"section name case", "[Main]\nk=v\n", "MAIN", "k", "v"},
        {"key name case", "[S]\nDevice=x\n", "S", "DEVICE", "x"},
        {"blanks around key and value", "[S]\n  key  =   some value  \n", "S", "key", "some value"},
        {"blanks inside brackets", "[  S  ]\nk=v\n", "S", "k", "v"},
        {"tab around value", "[S]\nk=\tv\t\n", "S", "k", "v"},
        {"split at first equals", "[S]\na=b=c\n", "S", "a", "b=c"},
        {"double quotes removed", "[S]\nk=\" padded \"\n", "S", "k", " padded "},
        {"single quotes removed", "[S]\nk='x'\n", "S", "k", "x"},
        {"unmatched quotes kept", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"lone quote kept", "[S]\nk=\"\n", "S", "k", "\""},
        {"empty value is not the default", "[S]\nk=\n", "S", "k", ""},
        {"missing key", "[S]\nk=v\n", "S", "other", "DEF"},
        {"missing section", "[S]\nk=v\n", "T", "k", "DEF"},
        {"key of another section", "[S]\nk=v\n[T]\nj=w\n", "T", "k", "DEF"},
        {"first of two equal keys", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        {"first of two equal sections", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
        {"CRLF lines", "[S]\r\nk=v\r\nj=w\r\n", "S", "k", "v"},
        {"last line without line end", "[S]\nk=v", "S", "k", "v"},
        {"last line ends in a lone CR", "[S]\r\nBaud=9600\r", "S", "Baud", "9600"},
        {"lone CR of a last section line", "[S]\r", "S", "k", "DEF"},
        {"UTF-8 text", "[S]\nk=\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9\n", "S", "k",
         "\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9"},
        {"BOM before first section", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"comment line skipped", "[S]\n;k=commented\nk=v\n", "S", "k", "v"},
        {"indented comment skipped", "[S]\n  ; k=commented\n", "S", "k", "DEF"},
        {"entry before any section ignored", "k=v\n[S]\n", "S", "k", "DEF"},
        {"line without equals ignored", "[S]\njunk\nk=v\n", "S", "k", "v"},
        {"empty file", "", "S", "k", "DEF"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Ini(c.Contents).ReadString(c.Section, c.Key, "DEF"), c.Expected);
    }
}

TEST_F(IniFileRead, MalformedBytesReadWithoutHarm)
{
    static const char bytes[] = "\0\xFF[\n=\n]]\n[S\nk=v\n[\n";
    const IniFile ini = Ini(std::string(bytes, sizeof bytes - 1));
    EXPECT_EQ(ini.ReadString("S", "k", "DEF"), "v"); // "[S" without "]" still opens S
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S", ""}));
}

TEST_F(IniFileRead, SectionsInFileOrderEachOnce)
{
    const IniFile ini = Ini("; header\n[Zeta]\n[alpha]\nk=v\n[ZETA]\n[Mid dle]\n");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Zeta", "alpha", "Mid dle"}));
}

TEST_F(IniFileRead, KeysAndValuesOfOneSectionInFileOrder)
{
    const IniFile ini = Ini("[A]\nx=0\n[B]\n b = 1 \n;c=skip\nq=\"two\"\nB=3\n\n[C]\ny=9\n");
    EXPECT_EQ(ini.ReadSection("b"), (std::vector<std::string>{"b", "q", "B"}));
    // A key given twice reads its first value both times, as every lookup of it does.
    const std::vector<std::pair<std::string, std::string>> expected{{"b", "1"}, {"q", "two"}, {"B", "1"}};
    EXPECT_EQ(ini.ReadSectionValues("B"), expected);
    EXPECT_TRUE(ini.ReadSection("missing").empty());
    EXPECT_TRUE(ini.ReadSectionValues("missing").empty());
}

// Every section at once reads as the section-by-section reads do: each name once with the
// entries of its first section, a key given twice with its first value, nothing before the
// first section.
TEST_F(IniFileRead, AllSectionsReadAsEachOneReads)
{
    const IniFile ini = Ini("top=1\n[A]\nx=0\n[B]\n b = 1 \n;c=skip\nq=\"two\"\nB=3\n[a]\nx=2\n[]\nk=v\n[C]\n");
    const std::vector<IniSection> all = ini.ReadAllSections();
    const std::vector<std::string> names = ini.ReadSections();
    ASSERT_EQ(all.size(), names.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Name, names[i]);
        EXPECT_EQ(all[i].Entries, ini.ReadSectionValues(names[i])) << names[i];
    }
    EXPECT_EQ(all[0].Entries, (std::vector<std::pair<std::string, std::string>>{{"x", "0"}}));
    EXPECT_TRUE(Ini("").ReadAllSections().empty());
}

// What no read of a key sees: a later section of a name already met, entries before the first
// section and lines that are no entry; comments and blank lines are no loss.
TEST_F(IniFileRead, LinesNoReadSeesAreListed)
{
    const IniFile ini = Ini("top=1\n; note\n\n[A]\n  junk line  \nx=1\n=nokey\n[B]\n[a]\nx=2\n[A\n   \t\n");
    EXPECT_EQ(ini.ReadUnreadLines(), (std::vector<std::string>{"top=1", "junk line", "=nokey", "[a]", "[A"}));
    EXPECT_TRUE(Ini("[S]\r\n;c\r\nk=v\r\n").ReadUnreadLines().empty());
}

TEST_F(IniFileRead, MissingOrUnreadableFileReadsAsEmpty)
{
    const IniFile missing(File("nothing-here.ini"));
    EXPECT_TRUE(missing.ReadSections().empty());
    EXPECT_EQ(missing.ReadString("S", "k", "DEF"), "DEF");

    const IniFile directory(Path()); // a path that names a directory
    EXPECT_TRUE(directory.ReadSections().empty());
    EXPECT_EQ(directory.ReadInteger("S", "k", 7), 7);

    // A device is never read (this one would give bytes without end) and never written.
    IniFile device("/dev/zero");
    EXPECT_TRUE(device.ReadSections().empty());
    EXPECT_THROW(device.WriteString("S", "k", "v"), IniWriteError);

    // Nor a file of more than 16 MiB, which no ini file of ours can be.
    WriteText(File("huge.ini"), "[S]\nk=v\n");
    std::filesystem::resize_file(File("huge.ini"), 16u * 1024 * 1024 + 1);
    IniFile huge(File("huge.ini"));
    EXPECT_TRUE(huge.ReadSections().empty());
    EXPECT_THROW(huge.WriteString("S", "k", "w"), IniWriteError);
    EXPECT_EQ(std::filesystem::file_size(File("huge.ini")), 16u * 1024 * 1024 + 1);
}

TEST_F(IniFileRead, IntegerForms)
{
    struct IntCase {
        const char* Value;
        int Expected; // with the default 99
    };
    const IntCase cases[] = {
        {"0", 0},          {"42", 42},         {"-1", -1},      {"+5", 5},
        {"0x1F", 31},      {"0X1f", 31},       {"$10", 16},     {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},            {"-2147483648", -2147483647 - 1},
        {"2147483648", 99}, {"abc", 99},       {"12abc", 99},   {"1 2", 99},
        {"x10", 99},       {"", 99},           {"$", 99},       {"0x", 99},
        {" 7 ", 7}, // blanks around a value are dropped before it is read
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(Ini(std::string("[S]\nk=") + c.Value + "\n").ReadInteger("S", "k", 99), c.Expected);
    }
    EXPECT_EQ(Ini("[S]\n").ReadInteger("S", "k", -3), -3);
}

TEST_F(IniFileRead, BoolIsAnyNonZeroInteger)
{
    struct BoolCase {
        const char* Value;
        bool Default;
        bool Expected;
    };
    const BoolCase cases[] = {
        {"1", false, true},   {"0", true, false},   {"-1", false, true}, {"$0", true, false},
        {"2", false, true},   {"yes", true, true},  {"yes", false, false}, {"", true, true},
        {"true", false, false},
    };
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(std::string(c.Value) + (c.Default ? " default on" : " default off"));
        EXPECT_EQ(Ini(std::string("[S]\nk=") + c.Value + "\n").ReadBool("S", "k", c.Default), c.Expected);
    }
}

} // namespace
