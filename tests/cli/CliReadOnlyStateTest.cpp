// A state file on a read-only file system, where no lock file can be made beside it: a run
// that only reads the chip goes on without the lock (no program can write there, so there is
// nothing to guard against), a run that changes the chip cannot keep it and says so, and a new
// chip is refused with the real reason. Run in-process, where the lock files can be made to
// open as on a read-only file system.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cli/CliMain.h"
#include "line/SerialLine.h"
#include "platform/ExecutablePath.h"
#include "tests/support/ReadOnlyLockPlace.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliReadOnlyStateTest : public ::testing::Test {
protected:
    void SetUp() override { OverrideExecutablePath(Scratch.File("pelorix-cli")); }
    void TearDown() override { OverrideExecutablePath({}); }

    int Run(const std::string& state, std::vector<std::string> command) {
        std::vector<std::string> arguments{"--device-file", std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini",
                                           "-P", "Simulator", "-d", "ATtiny13", "--sim-state",
                                           Scratch.File(state).string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        Out.str("");
        Err.str("");
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        return RunCli(arguments, environment);
    }

    ScratchDirectory Scratch;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(CliReadOnlyStateTest, AReadingRunGoesOnWithoutALockAndAWritingRunKeepsNothing) {
    ASSERT_EQ(Run("chip.state", {"lock", "0"}), 0) << Err.str();
    std::filesystem::remove(Scratch.File("chip.state.lock"));
    const std::string kept = ReadText(Scratch.File("chip.state"));
    std::optional<ReadOnlyLockPlace> readOnly(std::in_place);

    EXPECT_EQ(Run("chip.state", {"signature"}), 0) << Err.str();
    EXPECT_EQ(Out.str(), "Signature OK\n");
    EXPECT_EQ(Err.str(), "");

    EXPECT_EQ(Run("chip.state", {"erase"}), 2);
    EXPECT_NE(Err.str().find("chip.state: the simulator state cannot be written"), std::string::npos) << Err.str();
    EXPECT_FALSE(SerialLine.IsOpen());

    EXPECT_EQ(Run("new.state", {"signature"}), 2);
    EXPECT_EQ(Err.str(), "pelorix-cli: " + Scratch.File("new.state").string() +
                             ": the simulator state file cannot be locked: Read-only file system\n");
    EXPECT_EQ(Out.str(), "");

    readOnly.reset();
    EXPECT_EQ(ReadText(Scratch.File("chip.state")), kept);
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("new.state")));
}

}  // namespace
