// The kind of programmer as a setting of its own: `programmers` lists the kinds, -c names one,
// and a tty without -c is the bit-bang cable, exactly as `-c cable` is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/cli/CliRun.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CliProgrammer, ProgrammersListsEveryKindByTheNameMinusCTakes) {
    CliScratch scratch;
    const CliResult listed = scratch.Run({"programmers"});
    EXPECT_EQ(listed.Status, 0);
    EXPECT_EQ(listed.Err, "");
    EXPECT_NE(listed.Out.find("cable"), std::string::npos) << listed.Out;
    EXPECT_NE(listed.Out.find("Serial cable"), std::string::npos) << listed.Out;
    EXPECT_NE(listed.Out.find("ftdi"), std::string::npos) << listed.Out;
    // One line a kind, each kind's name first.
    std::istringstream lines(listed.Out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(line.starts_with("cable ") || line.starts_with("ftdi ")) << line;
    }
    EXPECT_EQ(count, 2);
}

TEST(CliProgrammer, MinusCCableIsWhatATtyGetsWithoutIt) {
    // The same program and verify of a simulated chip, once with the kind named and once without:
    // the same words, the same status and the same chip afterwards.
    std::string chips[2];
    CliResult runs[2][2];
    for (int named = 0; named < 2; ++named) {
        CliScratch scratch;
        scratch.WriteHex("code.hex", PatternImage(32768, 3000, 0x11));
        std::vector<std::string> kind;
        if (named == 1) kind = {"-c", "cable"};
        std::vector<std::string> program = kind;
        program.insert(program.end(), {"program", "code.hex"});
        std::vector<std::string> verify = kind;
        verify.insert(verify.end(), {"verify", "code.hex"});
        runs[named][0] = scratch.RunOnSimulator("ATmega328P", program);
        runs[named][1] = scratch.RunOnSimulator("ATmega328P", verify);
        chips[named] = FileText(scratch.PathOf("chip.state"));
    }
    for (int step = 0; step < 2; ++step) {
        EXPECT_EQ(runs[0][step].Status, 0) << runs[0][step].Err;
        EXPECT_EQ(runs[1][step].Status, runs[0][step].Status);
        EXPECT_EQ(runs[1][step].Out, runs[0][step].Out);
        EXPECT_EQ(runs[1][step].Err, runs[0][step].Err);
    }
    EXPECT_FALSE(chips[0].empty());
    EXPECT_EQ(chips[1], chips[0]);

    // A tty that is not there says the same with and without the kind named.
    CliScratch scratch;
    const CliResult bare = scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-d", "ATmega328P", "-P",
                                        "/dev/ttyPELORIXNONE", "signature"});
    const CliResult named = scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-d", "ATmega328P", "-P",
                                         "/dev/ttyPELORIXNONE", "-c", "cable", "signature"});
    EXPECT_EQ(bare.Status, 2) << bare.Err;
    EXPECT_EQ(named.Status, bare.Status);
    EXPECT_EQ(named.Err, bare.Err);
}

TEST(CliProgrammer, AKindThatIsNoneOrDoesNotFitThePortIsAUsageError) {
    CliScratch scratch;
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {{"-c", "stk600", "-P", "Simulator", "erase"}, "programmer 'stk600' is none of cable, ftdi"},
        {{"--programmer=", "erase"}, "option --programmer needs a value"},
        {{"-c", "ftdi", "-P", "/dev/ttyUSB0", "erase"}, "-c ftdi takes an FTDI adapter"},
        {{"-c", "cable", "-P", "FTDI FT232R A12345", "erase"}, "is an FTDI adapter in bit-bang mode"},
    };
    for (const Case& c : cases) {
        const CliResult result = scratch.Run(c.Arguments);
        EXPECT_EQ(result.Status, 2) << c.Message;
        EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
    // Any case of the name is the kind.
    EXPECT_EQ(scratch.Run({"-c", "CABLE", "programmers"}).Status, 0);
}

}  // namespace
