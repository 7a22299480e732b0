#include "platform/IniFile.h"

#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/FileSizeLimit.h"

namespace {

class IniFileWrite : public ::testing::Test, public ScratchDirectory {};

TEST_F(IniFileWrite, CreatesMissingFile)
{
    IniFile ini(File("new.ini"));
    ini.WriteString("MainSetting", "Device", "ATmega8");
    EXPECT_EQ(ReadText(File("new.ini")), "[MainSetting]\nDevice=ATmega8\n");
}

struct WriteCase {
    const char* What;
    const char* Before;
    const char* Section;
    const char* Key;
    const char* Value;
    const char* After;
};

TEST_F(IniFileWrite, EditsKeepEveryOtherLine)
{
    const WriteCase cases[] = {
        {"replace in place, key spelling and blanks kept", "; top\n[S]\n  Key = old \nz=1\n", "s", "KEY", "new",
         "; top\n[S]\n  Key =new\nz=1\n"},
        {"replace only the first of two equal keys", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
        {"append key at end of its section", "[A]\na=1\n[B]\nb=2\n", "A", "n", "v", "[A]\na=1\nn=v\n[B]\nb=2\n"},
        {"append key before blank separator lines", "[A]\na=1\n\n\n[B]\n", "A", "n", "v",
         "[A]\na=1\nn=v\n\n\n[B]\n"},
        {"append key behind comment in section", "[A]\na=1\n; note\n[B]\n", "A", "n", "v",
         "[A]\na=1\n; note\nn=v\n[B]\n"},
        {"append key to empty last section", "[A]\n", "A", "n", "v", "[A]\nn=v\n"},
        {"append key to last section without line end", "[A]\na=1", "A", "n", "v", "[A]\na=1\nn=v\n"},
        {"append missing section at end", "[A]\na=1\n", "B", "k", "v", "[A]\na=1\n[B]\nk=v\n"},
        {"append section after line without line end", "x", "B", "k", "v", "x\n[B]\nk=v\n"},
        {"empty value", "[S]\nk=v\n", "S", "k", "", "[S]\nk=\n"},
        {"quotes written as given", "[S]\n", "S", "k", "\"q\"", "[S]\nk=\"q\"\n"},
        {"CRLF file stays CRLF", "[A]\r\na=1\r\n[B]\r\nb=2\r\n", "A", "n", "v",
         "[A]\r\na=1\r\nn=v\r\n[B]\r\nb=2\r\n"},
        {"CRLF file gets CRLF section", "[A]\r\na=1\r\n", "B", "k", "v", "[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
        {"CRLF replace keeps line end", "[A]\r\na=1\r\nb=2", "A", "a", "x", "[A]\r\na=x\r\nb=2"},
        {"last line's lone CR gets its LF", "[A]\r\na=1\r", "A", "n", "v", "[A]\r\na=1\r\nn=v\r\n"},
        {"replace on a last line with a lone CR", "[A]\r\na=1\r", "A", "a", "2", "[A]\r\na=2\r"},
        {"a lone CR is no line style", "[A]\r", "B", "k", "v", "[A]\r\n[B]\nk=v\n"},
        {"BOM kept", "\xEF\xBB\xBF[A]\na=1\n", "A", "a", "2", "\xEF\xBB\xBF[A]\na=2\n"},
        {"odd lines elsewhere untouched", "junk line\t \n[A]\n  [B]  trailing\n\tb = 2\n", "B", "b", "3",
         "junk line\t \n[A]\n  [B]  trailing\n\tb =3\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteText(File("t.ini"), c.Before);
        IniFile ini(File("t.ini"));
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadText(File("t.ini")), c.After);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "DEF"),
                  std::string(c.Value) == "\"q\"" ? std::string("q") : std::string(c.Value));
    }
}

TEST_F(IniFileWrite, IntegersAndBoolsRoundTrip)
{
    IniFile ini(File("settings.ini"));
    ini.WriteBool("ProgramSetting", "Verify", true);
    ini.WriteBool("ProgramSetting", "Protect", false);
    ini.WriteInteger("ProgramSetting", "ProtectLevel", -1);
    EXPECT_EQ(ReadText(File("settings.ini")), "[ProgramSetting]\nVerify=1\nProtect=0\nProtectLevel=-1\n");
    EXPECT_TRUE(ini.ReadBool("programsetting", "verify", false));
    EXPECT_FALSE(ini.ReadBool("ProgramSetting", "Protect", true));
    EXPECT_EQ(ini.ReadInteger("ProgramSetting", "ProtectLevel", 5), -1);
}

TEST_F(IniFileWrite, UnwritablePathsThrow)
{
    IniFile directory(Path()); // the path names a directory
    EXPECT_THROW(directory.WriteString("S", "k", "v"), IniWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(Path()));

    IniFile noParent(Path() / "missing-dir" / "x.ini");
    EXPECT_THROW(noParent.WriteString("S", "k", "v"), IniWriteError);
    EXPECT_FALSE(std::filesystem::exists(Path() / "missing-dir"));
}

// The file is not replaced for an entry it already holds (a new file every time would cost a
// sync of the disk per key at every exit).
TEST_F(IniFileWrite, AnEntryAlreadyThereLeavesTheFileAlone)
{
    WriteText(File("t.ini"), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
    struct stat was {};
    ASSERT_EQ(stat(File("t.ini").c_str(), &was), 0);
    IniFile(File("t.ini")).WriteString("S", "k", "v");
    struct stat now {};
    ASSERT_EQ(stat(File("t.ini").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    IniFile(File("t.ini")).WriteString("S", "k", "w");
    EXPECT_EQ(ReadText(File("t.ini")), "\xEF\xBB\xBF[S]\r\nk=w\r\n");
}

TEST_F(IniFileWrite, PermissionDeniedThrowsAndLosesNothing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const auto readOnlyDir = Path() / "ro";
    std::filesystem::create_directory(readOnlyDir);
    std::filesystem::permissions(readOnlyDir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    IniFile inReadOnlyDir(readOnlyDir / "x.ini");
    EXPECT_THROW(inReadOnlyDir.WriteString("S", "k", "v"), IniWriteError);
    std::filesystem::permissions(readOnlyDir, std::filesystem::perms::owner_all);

    // A file that cannot be read is not rewritten from nothing.
    WriteText(File("secret.ini"), "[S]\nkeep=1\n");
    std::filesystem::permissions(File("secret.ini"), std::filesystem::perms::owner_write);
    IniFile unreadable(File("secret.ini"));
    EXPECT_THROW(unreadable.WriteString("S", "k", "v"), IniWriteError);
    std::filesystem::permissions(File("secret.ini"), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadText(File("secret.ini")), "[S]\nkeep=1\n");
}

// The disk fills up while the settings are written: the write fails and the old file stays
// whole (it was rewritten in place once, and a full disk cut it short).
TEST_F(IniFileWrite, AFullDiskLeavesTheOldFileWhole)
{
    std::string before = "[ProgramSetting]\n";
    for (int i = 0; i < 50; ++i) before += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    WriteText(File("pelorix.ini"), before);
    const int result = RunWithFileSizeLimit(before.size(), [&] {
        try {
            IniFile(File("pelorix.ini")).WriteString("MainSetting", "Device", "ATmega328P");
        } catch (const IniWriteError&) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(result, 1) << "the failed write must be reported";
    EXPECT_EQ(ReadText(File("pelorix.ini")), before);
}

// A settings file kept elsewhere and linked beside the executable stays linked.
TEST_F(IniFileWrite, ASymbolicLinkIsWrittenThrough)
{
    std::filesystem::create_directory(File("elsewhere"));
    WriteText(File("elsewhere") / "real.ini", "[S]\nk=1\n");
    std::filesystem::create_symlink("elsewhere/real.ini", File("pelorix.ini"));
    IniFile(File("pelorix.ini")).WriteString("S", "k", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(File("pelorix.ini")));
    EXPECT_EQ(ReadText(File("elsewhere") / "real.ini"), "[S]\nk=2\n");
}

TEST_F(IniFileWrite, EntriesThatWouldBreakTheFileAreRefused)
{
    WriteText(File("t.ini"), "[S]\nk=v\n");
    IniFile ini(File("t.ini"));
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), IniWriteError);
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), IniWriteError);
    EXPECT_THROW(ini.WriteString("S]x", "k", "v"), IniWriteError);
    EXPECT_THROW(ini.WriteString("S", "", "v"), IniWriteError);
    EXPECT_EQ(ReadText(File("t.ini")), "[S]\nk=v\n");
}

} // namespace
