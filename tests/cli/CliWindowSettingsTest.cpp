// Which settings file pelorix-cli takes the window's saved device and port from: the window's
// beside it, named by the window's own rule after the window's executable, which is
// pelorix-cli's name without its "-cli".
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliMain.h"
#include "cli/WindowSettings.h"
#include "platform/ExecutablePath.h"
#include "tests/support/ScratchDirectory.h"

namespace {

TEST(CliWindowSettings, TheWindowsSettingsFileIsFoundFromPelorixClisName) {
    struct Case {
        const char* Cli;
        const char* Settings;
    };
    const Case cases[] = {
        {"/opt/pelorix/pelorix-cli", "/opt/pelorix/pelorix.ini"},
        // Renamed with the window: a version before or after "-cli".
        {"/opt/pelorix/pelorix-1.2-cli", "/opt/pelorix/pelorix-1.2.ini"},
        {"/opt/pelorix/pelorix-cli-1.2", "/opt/pelorix/pelorix-1.2.ini"},
        {"/opt/pelorix/Pelorix-cli.exe", "/opt/pelorix/Pelorix.ini"},
        // A name that says nothing of its window: the window's own name.
        {"/usr/local/bin/avr-flash", "/usr/local/bin/pelorix.ini"},
        {"/opt/pelorix/pelorix-client", "/opt/pelorix/pelorix.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowSettingsFile(c.Cli), c.Settings) << c.Cli;
}

// The window renamed pelorix-1.2 keeps pelorix-1.2.ini; pelorix-1.2-cli beside it takes the
// saved device and port from there, and not from a pelorix.ini of another window.
TEST(CliWindowSettings, ARenamedPairSharesTheSettings) {
    ScratchDirectory scratch;
    OverrideExecutablePath(scratch.File("pelorix-1.2-cli"));
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini",
                               scratch.File("Device.ini"));
    WriteText(scratch.File("pelorix-1.2.ini"), "[MainSetting]\nDevice=ATtiny13\nPort=Simulator\n");
    WriteText(scratch.File("pelorix.ini"), "[MainSetting]\nDevice=ATmega8\nPort=COM1\n");
    std::ostringstream out, err;
    CliEnvironment environment{CliOutput{out, err}, false, [] { return std::vector<std::string>{}; }};
    EXPECT_EQ(RunCli({"signature"}, environment), 0) << err.str();
    EXPECT_EQ(out.str(), "Signature OK\n");
    OverrideExecutablePath({});
}

}  // namespace
