// `detect`, `-d auto` and a port that cannot be opened, through the executable against the
// simulated chip of a state file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/cli/CliRun.h"

namespace {

// The options that put the state file's chip on the line, without naming a device.
std::vector<std::string> OnSimulator(const CliScratch& scratch, std::vector<std::string> arguments) {
    std::vector<std::string> all{"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "--sim-state",
                                 scratch.PathOf("chip.state")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

// Leaves a chip of that kind in the state file.
void MakeChip(const CliScratch& scratch, const std::string& device) {
    ASSERT_EQ(scratch.RunOnSimulator(device, {"erase"}).Status, 0) << device;
}

TEST(CliDetect, FindsTheChipOfTheStateFileWithoutADevice) {
    CliScratch scratch;
    MakeChip(scratch, "ATmega328P");
    const CliResult detected = scratch.Run(OnSimulator(scratch, {"detect"}));
    EXPECT_EQ(detected.Status, 0) << detected.Err;
    EXPECT_EQ(detected.Out, "Device detected: ATmega328P (1E 95 0F)\n");
    EXPECT_EQ(detected.Err, "");
}

// A new state file has no chip to detect: its chip is named once with -d DEVICE, and nothing
// is made of whatever device a detection starts from. The file made then is read again.
TEST(CliDetect, ANewStateFileNeedsItsChipNamed) {
    CliScratch scratch;
    const std::string refusal = "pelorix-cli: " + scratch.PathOf("chip.state") +
                                ": a new state file needs its chip named: give -d DEVICE once to create it\n";
    const std::vector<std::string> detecting[] = {{"detect"}, {"-d", "auto", "detect"}, {"-d", "auto", "signature"}};
    for (const std::vector<std::string>& command : detecting) {
        SCOPED_TRACE(command.back());
        const CliResult fresh = scratch.Run(OnSimulator(scratch, command));
        EXPECT_EQ(fresh.Status, 2);
        EXPECT_EQ(fresh.Err, refusal);
        EXPECT_EQ(fresh.Out, "");
        EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "chip.state"));
    }
    const CliResult named = scratch.Run(OnSimulator(scratch, {"-d", "ATtiny85", "detect"}));
    EXPECT_EQ(named.Status, 0) << named.Err;
    for (const std::vector<std::string>& command : detecting) {
        SCOPED_TRACE(command.back());
        const CliResult again = scratch.Run(OnSimulator(scratch, command));
        EXPECT_EQ(again.Status, 0) << again.Err;
    }
    EXPECT_EQ(scratch.Run(OnSimulator(scratch, {"detect"})).Out, "Device detected: ATtiny85 (1E 93 0B)\n");
}

TEST(CliDetect, NamesTheOtherDevicesWithTheSignature) {
    CliScratch scratch;
    MakeChip(scratch, "ATtiny13A");
    const CliResult detected = scratch.Run(OnSimulator(scratch, {"detect"}));
    EXPECT_EQ(detected.Status, 0) << detected.Err;
    EXPECT_EQ(detected.Out,
              "Device detected: ATtiny13 (1E 90 07)\nOther devices with this signature: ATtiny13A\n");
    // The device given stays the choice among them.
    const CliResult given = scratch.RunOnSimulator("ATtiny13A", {"detect"});
    EXPECT_EQ(given.Out, "Device detected: ATtiny13A (1E 90 07)\nOther devices with this signature: ATtiny13\n");
}

TEST(CliDetect, ASignatureNoDeviceHasFails) {
    CliScratch scratch;
    MakeChip(scratch, "ATmega328P");
    scratch.WriteText("Device.ini", "[ATtiny13]\nCodeMemory=1024\nSignature=$1E,$90,$07\n");
    scratch.WriteHex("code.hex", PatternImage(1024, 16, 3));
    const std::vector<std::string> commands[] = {{"detect"}, {"-d", "auto", "program", "code.hex"}};
    for (const std::vector<std::string>& command : commands) {
        const CliResult result = scratch.Run(OnSimulator(scratch, command));
        EXPECT_EQ(result.Status, 1) << command.back();
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "pelorix-cli: No device of Device.ini has this signature: 1E 95 0F\n");
    }
}

TEST(CliDetect, AutoDetectsBeforeTheCommandAndSizesTheFilesToTheChip) {
    CliScratch scratch;
    MakeChip(scratch, "ATmega328P");
    // Larger than the built-in device's 1 KiB: only the detected device takes it.
    const auto code = PatternImage(32768, 4000, 0x21);
    scratch.WriteHex("code.hex", code);

    const CliResult program = scratch.RunOnSimulator("auto", {"program", "code.hex"});
    EXPECT_EQ(program.Status, 0) << program.Err;
    EXPECT_EQ(program.Out, "Program End (fuses left as they were)\n");
    EXPECT_EQ(program.Err, "Device detected: ATmega328P (1E 95 0F)\n");

    const CliResult read = scratch.RunOnSimulator("AUTO", {"read", "back.hex"});
    EXPECT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(scratch.ReadHex("back.hex", 32768), code);
}

TEST(CliPortTrouble, APortThatCannotBeOpenedIsAUsageErrorThatSaysWhy) {
    CliScratch scratch;
    const std::string missing = scratch.PathOf("no-such-port");
    const CliResult signature =
        scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-P", missing, "-d", "ATmega8", "signature"});
    EXPECT_EQ(signature.Status, 2);
    // The chip was never asked: the port's cause is the message.
    EXPECT_EQ(signature.Err, "pelorix-cli: The port could not be opened: there is no such port.\n");

    const CliResult detect = scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-P", missing, "detect"});
    EXPECT_EQ(detect.Status, 2);
    EXPECT_EQ(detect.Err, "pelorix-cli: The signature could not be read\n"
                          "pelorix-cli: The port could not be opened: there is no such port.\n");
}

// A pseudo-terminal (never a real port) locked by this test, as another program locks its port.
TEST(CliPortTrouble, APortInUseIsNotPermissionDenied) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);
    const int held = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    CliScratch scratch;
    const CliResult result =
        scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-P", path, "-d", "ATmega8", "erase"});
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Err, "pelorix-cli: ChipErase Error\n"
                          "pelorix-cli: The port could not be opened: another program is using it.\n");
    close(held);
    close(master);
}

// Nothing in the socket, by the port entry or by a state file: the command fails and says what
// the line showed, and the state file stays as it was.
TEST(CliDetect, AnEmptySocketIsDiagnosedAsNothingDrivingMiso) {
    CliScratch scratch;
    const std::string empty = "Pelorix simulated chip 1\nchip none\nend\n";
    scratch.WriteText("chip.state", empty);
    const std::vector<std::string> runs[] = {
        {"--device-file", scratch.PathOf("Device.ini"), "-P", "simulator (no chip)", "-d", "ATmega8", "signature"},
        {"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "--sim-state", scratch.PathOf("chip.state"),
         "-d", "ATmega8", "signature"},
    };
    for (const std::vector<std::string>& run : runs) {
        const CliResult result = scratch.Run(run);
        EXPECT_EQ(result.Status, 1) << run[3];
        EXPECT_NE(result.Err.find("Every bit read from the chip was 1: nothing drives MISO"), std::string::npos)
            << result.Err;
    }
    EXPECT_EQ(ReadText(scratch.Dir() / "chip.state"), empty);
}

}  // namespace
