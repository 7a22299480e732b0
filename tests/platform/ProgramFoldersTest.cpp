// Where the program reads the files it ships with and where it keeps the files it writes: beside
// the executable in a build folder, share/pelorix and the user's configuration folder installed.
#include "platform/ProgramFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/ScratchDirectory.h"

namespace {

TEST(ProgramFolders, SettingsGoBesideTheExecutableOrIntoTheUsersConfigurationFolder) {
    struct Case {
        const char* What;
        bool Writable;
        bool SettingsThere;
        bool Installed;
        const char* Xdg;
        const char* Home;
        const char* Expected;
    };
    const Case cases[] = {
        {"build folder", true, false, false, "/home/ann/.cfg", "/home/ann", "/usr/bin"},
        {"settings kept beside a read-only copy", false, true, false, "/home/ann/.cfg", "/home/ann", "/usr/bin"},
        {"installed, XDG_CONFIG_HOME set", false, false, true, "/home/ann/.cfg", "/home/ann", "/home/ann/.cfg/pelorix"},
        {"installed, XDG_CONFIG_HOME unset", false, false, true, "", "/home/ann", "/home/ann/.config/pelorix"},
        {"installed, run by root, who may write to /usr/bin", true, false, true, "", "/root", "/root/.config/pelorix"},
        {"installed, settings already beside it", true, true, true, "", "/root", "/usr/bin"},
        {"a relative XDG_CONFIG_HOME is ignored", false, false, true, "cfg", "/home/ann", "/home/ann/.config/pelorix"},
        {"no home at all", false, false, true, "", "", "/usr/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SettingsFolderFacts facts;
        facts.BesideExecutableWritable = c.Writable;
        facts.SettingsFileBesideExecutable = c.SettingsThere;
        facts.InstalledUnderPrefix = c.Installed;
        facts.XdgConfigHome = c.Xdg;
        facts.Home = c.Home;
        EXPECT_EQ(ChooseSettingsFolder("/usr/bin", facts), c.Expected);
    }
}

TEST(ProgramFolders, ShippedFilesBesideTheExecutableElseInShare) {
    ScratchDirectory scratch;
    const std::filesystem::path build = scratch.File("build") / "bin";
    const std::filesystem::path prefix = scratch.File("usr");
    const std::filesystem::path lone = scratch.File("lone");
    for (const auto& folder : {build, prefix / "bin", prefix / "share" / "pelorix", lone})
        std::filesystem::create_directories(folder);
    WriteText(build / "Device.ini", "");
    // A share/pelorix near a build folder does not take its Device.ini away.
    std::filesystem::create_directories(scratch.File("build") / "share" / "pelorix");

    EXPECT_EQ(ShippedFilesFolderOf(build), build);
    EXPECT_EQ(ShippedFilesFolderOf(prefix / "bin"), prefix / "share" / "pelorix");
    EXPECT_EQ(ShippedFilesFolderOf(lone), lone);
}

// Sets an environment variable for one test and puts back what was there.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : Name(name) {
        if (const char* old = std::getenv(name)) Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable() {
        if (Old) setenv(Name, Old->c_str(), 1);
        else unsetenv(Name);
    }

private:
    const char* Name;
    std::optional<std::string> Old;
};

TEST(ProgramFolders, AFolderTheProgramMayWriteToKeepsTheSettings) {
    ScratchDirectory scratch;
    const EnvironmentVariable xdg("XDG_CONFIG_HOME", scratch.File("config").string());
    const std::filesystem::path bin = scratch.File("bin");
    std::filesystem::create_directories(bin);

    // A folder the program may write to keeps the settings, and no configuration folder is made.
    EXPECT_EQ(SettingsFolderOf(bin, "pelorix.ini"), bin);
    EXPECT_FALSE(std::filesystem::exists(scratch.File("config")));
}

TEST(ProgramFolders, AFolderTheProgramCannotWriteToSendsTheSettingsToTheConfigurationFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any folder (the package test runs this case as another user)";
    ScratchDirectory scratch;
    const EnvironmentVariable xdg("XDG_CONFIG_HOME", scratch.File("config").string());
    const std::filesystem::path bin = scratch.File("bin");
    std::filesystem::create_directories(bin);
    ::chmod(bin.c_str(), 0555);
    EXPECT_EQ(SettingsFolderOf(bin, "pelorix.ini"), scratch.File("config") / "pelorix");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.File("config") / "pelorix")) << "the folder is made";
    ::chmod(bin.c_str(), 0755);
    WriteText(bin / "pelorix.ini", "");
    ::chmod(bin.c_str(), 0555);
    EXPECT_EQ(SettingsFolderOf(bin, "pelorix.ini"), bin) << "settings already beside stay there";
    ::chmod(bin.c_str(), 0755);
}

}  // namespace

namespace {

// The folders the user's and the system's device files are read from; neither is made.
TEST(ProgramFolders, TheUsersAndTheSystemsConfigurationFolders) {
    EXPECT_EQ(UserConfigFolderOf("/home/ann/.cfg", "/home/ann"), "/home/ann/.cfg/pelorix");
    EXPECT_EQ(UserConfigFolderOf("cfg", "/home/ann"), "/home/ann/.config/pelorix") << "a relative one is ignored";
    EXPECT_EQ(UserConfigFolderOf("", "/home/ann"), "/home/ann/.config/pelorix");
    EXPECT_EQ(UserConfigFolderOf("", ""), "") << "none without either";
    EXPECT_EQ(SystemConfigFolderOf(""), "/etc/pelorix");
    EXPECT_EQ(SystemConfigFolderOf("etc"), "/etc/pelorix") << "a relative one is ignored";
    EXPECT_EQ(SystemConfigFolderOf("/opt/site/etc"), "/opt/site/etc/pelorix");

    ScratchDirectory scratch;
    const EnvironmentVariable xdg("XDG_CONFIG_HOME", scratch.File("config").string());
    const EnvironmentVariable etc("PELORIX_SYSCONFDIR", scratch.File("etc").string());
    EXPECT_EQ(UserConfigFolder(), scratch.File("config") / "pelorix");
    EXPECT_EQ(SystemConfigFolder(), scratch.File("etc") / "pelorix");
    EXPECT_FALSE(std::filesystem::exists(scratch.File("config")));
}

}  // namespace
