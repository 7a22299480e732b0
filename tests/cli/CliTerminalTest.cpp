// What a person at a terminal sees: with stderr a terminal, the step names and a progress line
// per memory; the result itself still goes to stdout alone. Run in-process, since a test has no
// terminal to give the executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/CliMain.h"
#include "hexfile/HexFile.h"
#include "platform/ExecutablePath.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language file the run fills goes to the scratch directory, not beside the test.
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        std::vector<std::uint8_t> code(1024, 0xFF);
        for (int i = 0; i < 300; ++i)
            code[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
        ASSERT_TRUE(WriteHexFile(Scratch.File("code.hex").string(), code.data(), static_cast<int>(code.size())));
    }
    void TearDown() override {
        OverrideExecutablePath({});
    }

    int Run(const std::vector<std::string>& command, bool terminal) {
        std::vector<std::string> arguments{"--device-file", std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini",
                                           "-P", "Simulator", "-d", "ATtiny13"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        Out.str("");
        Err.str("");
        CliEnvironment environment{CliOutput{Out, Err}, terminal, [] { return std::vector<std::string>{}; }};
        return RunCli(arguments, environment);
    }

    ScratchDirectory Scratch;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(CliTerminalTest, ATerminalSeesTheStepsAndAProgressLinePerMemory) {
    const std::string code = Scratch.File("code.hex").string();
    ASSERT_EQ(Run({"program", code}, true), 0) << Err.str();
    EXPECT_EQ(Out.str(), "Program End (fuses left as they were)\n");
    const std::string shown = Err.str();
    // The steps in order, each once, each on a line of its own.
    const auto blank = shown.find("Blank Check\n");
    const auto program = shown.find("Program Device\n");
    const auto verify = shown.find("Verify Device\n");
    ASSERT_NE(blank, std::string::npos) << shown;
    ASSERT_NE(program, std::string::npos) << shown;
    ASSERT_NE(verify, std::string::npos) << shown;
    EXPECT_LT(blank, program);
    EXPECT_LT(program, verify);
    EXPECT_EQ(shown.find("Program Device\n", program + 1), std::string::npos);
    // The blank check reads both memories in full, the write and the verify the code memory:
    // each transfer ends on a line of its own at 100%, in bytes even where it counts words.
    std::size_t codeLines = 0;
    for (auto at = shown.find("CodeMemory 100%  1024/1024 bytes"); at != std::string::npos;
         at = shown.find("CodeMemory 100%  1024/1024 bytes", at + 1))
        ++codeLines;
    EXPECT_EQ(codeLines, 3u) << shown;
    EXPECT_NE(shown.find("DataMemory 100%  64/64 bytes"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("0/0 bytes"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');
}

TEST_F(CliTerminalTest, WithoutATerminalNothingButTheResultIsWritten) {
    ASSERT_EQ(Run({"program", Scratch.File("code.hex").string()}, false), 0);
    EXPECT_EQ(Out.str(), "Program End (fuses left as they were)\n");
    EXPECT_EQ(Err.str(), "");
}

}  // namespace
