#include "platform/ExecutablePath.h"

#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Exe);
        OverrideExecutablePath(c.Exe);
        EXPECT_EQ(ExecutablePath(), c.Exe);
        EXPECT_EQ(SettingsFilePath(), c.Settings);
    }
    EXPECT_EQ(ExecutableDirectory(), "/opt/pelorix");

    OverrideExecutablePath({});
    EXPECT_EQ(ExecutablePath().filename(), "platform_tests");
}

} // namespace
