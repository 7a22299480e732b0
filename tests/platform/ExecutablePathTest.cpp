#include "platform/ExecutablePath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/ScratchDirectory.h"

namespace {

class ExecutablePathOverride : public ::testing::Test {
protected:
    void TearDown() override { OverrideExecutablePath({}); }
};

TEST_F(ExecutablePathOverride, RealPathIsThisTestProgram)
{
    const std::filesystem::path path = ExecutablePath();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "platform_tests");
    EXPECT_EQ(ExecutableDirectory(), path.parent_path());
}

TEST_F(ExecutablePathOverride, SettingsFileBesideTheExecutable)
{
    struct Case {
        const char* Exe;
        const char* Settings;
    };
    const Case cases[] = {
        {"/opt/pelorix/pelorix", "/opt/pelorix/pelorix.ini"},
        {"/opt/pelorix/Pelorix.exe", "/opt/pelorix/Pelorix.ini"},
        {"/opt/v1.2/pelorix", "/opt/v1.2/pelorix.ini"}, // a dot in the directory is not an extension
        {"/opt/pelorix/pelorix.app.bin", "/opt/pelorix/pelorix.app.ini"},
        // A dotted version is part of the name, not an extension.
        {"/opt/pelorix/pelorix-1.2", "/opt/pelorix/pelorix-1.2.ini"},
        {"/opt/pelorix/pelorix-2.0-rc1", "/opt/pelorix/pelorix-2.0-rc1.ini"},
        {"/opt/pelorix/pelorix-1.2.exe", "/opt/pelorix/pelorix-1.2.ini"},
        {"/opt/pelorix/.pelorix", "/opt/pelorix/.pelorix.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Exe);
        OverrideExecutablePath(c.Exe);
        EXPECT_EQ(ExecutablePath(), c.Exe);
        // The folder of the settings is ProgramFolders' choice; the name is this rule.
        EXPECT_EQ(SettingsFilePathOf(ExecutablePath()), c.Settings);
    }
    EXPECT_EQ(ExecutableDirectory(), "/opt/pelorix");

    OverrideExecutablePath({});
    EXPECT_EQ(ExecutablePath().filename(), "platform_tests");
}

// The program is rebuilt while it runs: /proc/self/exe then names "... (deleted)", and the
// settings must still go beside the executable the program started as.
TEST(ExecutablePathReplaced, SettingsStayBesideTheExecutableTheProgramStartedAs)
{
    for (const char* when : {"early", "late"}) {
        SCOPED_TRACE(when);
        ScratchDirectory scratch;
        const std::filesystem::path probe = std::filesystem::path(PELORIX_BIN_DIR) / "executable_path_probe";
        const std::filesystem::path program = scratch.File("pelorix-1.2");
        std::filesystem::copy_file(probe, program);
        std::filesystem::copy_file(probe, scratch.File("rebuilt"));

        const std::string command = program.string() + " " + when + " " + scratch.File("rebuilt").string();
        FILE* output = popen(command.c_str(), "r");
        ASSERT_NE(output, nullptr);
        std::string printed;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, output)) printed += buffer;
        EXPECT_EQ(pclose(output), 0);
        EXPECT_EQ(printed, scratch.File("pelorix-1.2.ini").string() + "\n" + scratch.Path().string() + "\n");
        EXPECT_FALSE(std::filesystem::exists(scratch.File("rebuilt"))) << "the executable was not replaced";
    }
}

} // namespace
