// Stopping pelorix-cli, and its two ways of transferring: a stop (SIGINT, SIGTERM) ends the
// command at the next byte with "Stopped" and status 1, and a stopped read writes no file; the
// default is fast transfers, --classic the classic sequence. Run in-process, where the
// stop can be asked for at a chosen moment of the transfer.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "cli/CliArguments.h"
#include "cli/CliMain.h"
#include "cli/StopSignals.h"
#include "hexfile/HexFile.h"
#include "line/SerialLine.h"
#include "platform/ExecutablePath.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        std::vector<std::uint8_t> code(1024, 0xFF);
        for (int i = 0; i < 700; ++i) code[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 5);
        ASSERT_TRUE(WriteHexFile(Code(), code.data(), static_cast<int>(code.size())));
    }
    void TearDown() override { OverrideExecutablePath({}); }

    std::string Code() const { return Scratch.File("code.hex").string(); }

    // Runs the command on a simulated ATtiny13 kept in chip.state; the stop is asked for once
    // the transfers have asked stopAfter times whether to stop (never when negative).
    int Run(std::vector<std::string> command, int stopAfter = -1) {
        std::vector<std::string> arguments{"--device-file", std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini",
                                           "-P", "Simulator", "-d", "ATtiny13", "--sim-state",
                                           Scratch.File("chip.state").string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        Out.str("");
        Err.str("");
        int asked = 0;
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        environment.StopRequested = [&asked, stopAfter] { return stopAfter >= 0 && ++asked > stopAfter; };
        return RunCli(arguments, environment);
    }

    ScratchDirectory Scratch;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(CliStopTest, AStoppedReadWritesNoFileAndKeepsTheOldOne) {
    ASSERT_EQ(Run({"program", Code()}), 0) << Err.str();
    const auto back = Scratch.File("back.hex");
    WriteText(back, "kept\n");
    EXPECT_EQ(Run({"read", back.string()}, 300), 1);
    EXPECT_EQ(Err.str(), "pelorix-cli: Stopped: nothing was written\n");
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(ReadText(back), "kept\n");
    EXPECT_FALSE(SerialLine.IsOpen());

    // Unstopped, the same read replaces it.
    EXPECT_EQ(Run({"read", back.string()}), 0) << Err.str();
    EXPECT_NE(ReadText(back), "kept\n");
}

// The words say what the chip holds: here the stop came after the erase.
TEST_F(CliStopTest, AStoppedProgramEndsWithStatusOne) {
    EXPECT_EQ(Run({"program", Code()}, 300), 1);
    EXPECT_EQ(Err.str(), "pelorix-cli: Stopped: the chip was erased\n");
    EXPECT_EQ(Out.str(), "");
    EXPECT_FALSE(SerialLine.IsOpen());
}

// Commands that are not transfers fail the way their interrupted step fails (a fuse that "could
// not be written"); stopped, they say that they were stopped instead of blaming the chip.
TEST_F(CliStopTest, EveryChipCommandStoppedSaysStopped) {
    const std::vector<std::vector<std::string>> commands{
        {"signature"}, {"fuse", "read"}, {"fuse", "write", "low=6A"}, {"lock", "0"}, {"detect"}, {"-d", "auto", "erase"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        EXPECT_EQ(Run(command, 0), 1);
        EXPECT_EQ(Err.str(), "pelorix-cli: Stopped: nothing was written\n");
        EXPECT_EQ(Out.str(), "");
        EXPECT_FALSE(SerialLine.IsOpen());
    }
}

TEST_F(CliStopTest, FastByDefaultTheClassicSequenceOnRequest) {
    const auto classicStart = SerialLine.LineOperations();
    ASSERT_EQ(Run({"--classic", "program", Code()}), 0) << Err.str();
    const auto classic = SerialLine.LineOperations() - classicStart;
    const auto fastStart = SerialLine.LineOperations();
    ASSERT_EQ(Run({"program", Code()}), 0) << Err.str();
    const auto fast = SerialLine.LineOperations() - fastStart;
    EXPECT_EQ(Out.str(), "Program End (fuses left as they were)\n");
    EXPECT_GT(classic, 2 * fast);
    EXPECT_NE(UsageText().find("--classic"), std::string::npos);
    // The option's earlier name still works for scripts, unlisted.
    const auto aliasStart = SerialLine.LineOperations();
    ASSERT_EQ(Run({"--as-designed", "program", Code()}), 0) << Err.str();
    EXPECT_EQ(SerialLine.LineOperations() - aliasStart, classic);
    EXPECT_EQ(UsageText().find("--as-designed"), std::string::npos);
}

TEST(CliStopSignals, SigintAndSigtermAskForAStopInsteadOfEndingTheProgram) {
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, nullptr, &oldInt);
    sigaction(SIGTERM, nullptr, &oldTerm);
    InstallStopSignals();
    std::raise(SIGTERM);
    EXPECT_TRUE(StopSignalled());
    std::raise(SIGINT);  // the program is still here to check
    EXPECT_TRUE(StopSignalled());
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
}

}  // namespace
