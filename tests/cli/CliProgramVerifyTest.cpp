// program, verify, read, blank-check and erase through the executable against the simulated
// chip, which a state file carries from one run to the next as a real chip stays on its cable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/cli/CliRun.h"

namespace {

struct Chip {
    const char* Device;
    int CodeBytes;
    int DataBytes;
    int UsedCode;  // a few pages' worth, so a test stays short on the larger chips
};

class CliProgramVerifyTest : public ::testing::TestWithParam<Chip> {
protected:
    CliScratch Scratch;
};

// Program, then verify and read in later runs: the files read equal the files programmed. Byte
// mode (ATtiny12) and page mode (ATtiny13, ATmega328P) both travel the whole way.
TEST_P(CliProgramVerifyTest, ProgramThenVerifyThenReadGivesBackTheFiles) {
    const Chip chip = GetParam();
    const auto code = PatternImage(chip.CodeBytes, chip.UsedCode, 0x11);
    const auto data = PatternImage(chip.DataBytes, chip.DataBytes / 2, 0x40);
    Scratch.WriteHex("code.hex", code);
    Scratch.WriteHex("data.eep", data);

    const CliResult program = Scratch.RunOnSimulator(chip.Device, {"program", "code.hex", "data.eep"});
    EXPECT_EQ(program.Status, 0) << program.Err;
    EXPECT_EQ(program.Out, "Program End (fuses left as they were)\n");
    // stderr is not a terminal here: no progress line, no step names.
    EXPECT_EQ(program.Err, "");

    const CliResult verify = Scratch.RunOnSimulator(chip.Device, {"verify", "code.hex", "data.eep"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;
    EXPECT_EQ(verify.Out, "Verify OK\n");

    const CliResult read = Scratch.RunOnSimulator(chip.Device, {"read", "back.hex", "back.eep"});
    ASSERT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(Scratch.ReadHex("back.hex", chip.CodeBytes), code);
    EXPECT_EQ(Scratch.ReadHex("back.eep", chip.DataBytes), data);
}

INSTANTIATE_TEST_SUITE_P(Chips, CliProgramVerifyTest,
                         ::testing::Values(Chip{"ATtiny12", 1024, 64, 1024}, Chip{"attiny13", 1024, 64, 1024},
                                           Chip{"ATmega328P", 32768, 1024, 600}),
                         [](const auto& info) { return std::string(info.param.Device); });

TEST(CliVerify, ADifferenceInEitherMemoryFailsWithStatusOne) {
    CliScratch scratch;
    const auto code = PatternImage(1024, 300, 0x21);
    const auto data = PatternImage(64, 64, 0x05);
    scratch.WriteHex("code.hex", code);
    scratch.WriteHex("data.eep", data);
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex", "data.eep"}).Status, 0);

    auto otherCode = code;
    otherCode[123] ^= 0x01;
    scratch.WriteHex("other.hex", otherCode);
    auto otherData = data;
    otherData[63] ^= 0x80;
    scratch.WriteHex("other.eep", otherData);

    for (const std::vector<std::string>& files :
         {std::vector<std::string>{"other.hex", "data.eep"}, std::vector<std::string>{"code.hex", "other.eep"}}) {
        std::vector<std::string> arguments{"verify"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const CliResult verify = scratch.RunOnSimulator("ATtiny13", arguments);
        EXPECT_EQ(verify.Status, 1) << files[0] << " " << files[1];
        EXPECT_EQ(verify.Err, "pelorix-cli: Verify Error!\n");
        EXPECT_EQ(verify.Out, "");
    }
}

// Without an EEPROM file the chip's EEPROM is neither written, nor verified, nor read.
TEST(CliVerify, WithoutAnEepromFileTheEepromIsLeftAlone) {
    CliScratch scratch;
    const auto code = PatternImage(1024, 200, 0x33);
    const auto data = PatternImage(64, 16, 0x77);
    scratch.WriteHex("code.hex", code);
    scratch.WriteHex("data.eep", data);
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex", "data.eep"}).Status, 0);

    // Code only, without erasing: the EEPROM keeps what the first run wrote.
    const CliResult again =
        scratch.RunOnSimulator("ATtiny13", {"--no-erase", "--no-blank-check", "program", "code.hex"});
    EXPECT_EQ(again.Status, 0) << again.Err;
    const CliResult verify = scratch.RunOnSimulator("ATtiny13", {"verify", "code.hex"});
    EXPECT_EQ(verify.Status, 0) << verify.Err;

    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"read", "only.hex"}).Status, 0);
    EXPECT_EQ(scratch.ReadHex("only.hex", 1024), code);
    EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "only.eep"));
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"read", "all.hex", "all.eep"}).Status, 0);
    EXPECT_EQ(scratch.ReadHex("all.eep", 64), data);
}

// A state file holds one chip: selecting another device is a wrong chip on the cable.
TEST(CliSignature, AnotherDeviceGivesTheSignatureErrorAndLeavesTheChipAlone) {
    CliScratch scratch;
    const auto code = PatternImage(1024, 100, 0x01);
    scratch.WriteHex("code.hex", code);
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex"}).Status, 0);

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"signature"}, std::vector<std::string>{"program", "code.hex"},
          std::vector<std::string>{"verify", "code.hex"}, std::vector<std::string>{"read", "r.hex"}}) {
        const CliResult wrong = scratch.RunOnSimulator("ATtiny25", command);
        EXPECT_EQ(wrong.Status, 1) << command[0];
        // The bytes read, the devices that have them and where to look further.
        EXPECT_EQ(wrong.Err, "pelorix-cli: Signature Error: the chip's signature is 1E 90 07 (ATtiny13, ATtiny13A)\n"
                             "pelorix-cli: pelorix-cli detect finds the device of the chip\n")
            << command[0];
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "r.hex"));

    const CliResult right = scratch.RunOnSimulator("ATtiny13", {"signature"});
    EXPECT_EQ(right.Status, 0);
    EXPECT_EQ(right.Out, "Signature OK\n");
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"verify", "code.hex"}).Status, 0);
    // --no-signature skips the check, so the wrong device reads whatever answers.
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny25", {"--no-signature", "read", "r.hex"}).Status, 0);
}

TEST(CliErase, EraseThenBlankCheckPassesWhereAProgrammedChipFails) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(1024, 50, 0x10));
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex"}).Status, 0);

    const CliResult programmed = scratch.RunOnSimulator("ATtiny13", {"blank-check"});
    EXPECT_EQ(programmed.Status, 1);
    EXPECT_EQ(programmed.Err, "pelorix-cli: Blank Check Error!\n");

    const CliResult erase = scratch.RunOnSimulator("ATtiny13", {"erase"});
    EXPECT_EQ(erase.Status, 0);
    EXPECT_EQ(erase.Out, "Device Erased\n");

    const CliResult blank = scratch.RunOnSimulator("ATtiny13", {"blank-check"});
    EXPECT_EQ(blank.Status, 0) << blank.Err;
    EXPECT_EQ(blank.Out, "Blank check OK!\n");
}

// A file that does not fit the device, is damaged, cut short or no Intel HEX file at all is
// refused before the chip is touched.
TEST(CliHexFiles, AFileThatIsNotAWholeImageForTheDeviceIsRefused) {
    CliScratch scratch;
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"erase"}).Status, 0);
    scratch.WriteHex("big.hex", PatternImage(1025, 1025, 0x01));
    scratch.WriteHex("big.eep", PatternImage(65, 65, 0x01));
    scratch.WriteHex("code.hex", PatternImage(1024, 10, 0x01));
    scratch.WriteText("bad.hex", ":040000000C942A0033\r\n:00000001FF\r\n");
    scratch.WriteText("notes.hex", "Firmware 1.2, built for the ATtiny13\n");
    scratch.WriteText("cut.hex", ":040000000C942A0032\r\n");
    scratch.WriteText("cut-mid-line.hex", ":040000000C942A0032\r\n:0400040001");

    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {{"program", "big.hex"}, "big.hex: File Open Error: the file addresses bytes beyond the device's code memory (1024 bytes)"},
        {{"verify", "big.hex"}, "beyond the device's code memory"},
        {{"program", "code.hex", "big.eep"}, "big.eep: File Open Error: the file addresses bytes beyond the device's EEPROM (64 bytes)"},
        {{"program", "bad.hex"}, "bad.hex: File Open Error: checksum error"},
        {{"program", "notes.hex"}, "notes.hex: The file is not an Intel HEX file."},
        {{"verify", "cut.hex"}, "cut.hex: The file ends without an end record; it may be cut short."},
        {{"program", "cut-mid-line.hex"},
         "cut-mid-line.hex: The file ends in the middle of line 2, without an end record; it may be cut short."},
    };
    for (const Case& c : cases) {
        const CliResult result = scratch.RunOnSimulator("ATtiny13", c.Arguments);
        EXPECT_EQ(result.Status, 1) << c.Arguments[1];
        EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
    }
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", {"blank-check"}).Status, 0);
}

TEST(CliHexFiles, MissingInputsAndUnwritableOutputsAreUsageErrors) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(1024, 10, 0x01));
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {{"program", "missing.hex"}, "missing.hex: File Open Error: the file cannot be opened"},
        {{"verify", "code.hex", "missing.eep"}, "missing.eep: File Open Error"},
        {{"read", "no-such-directory/out.hex"}, "no-such-directory/out.hex: File Save Error"},
    };
    for (const Case& c : cases) {
        const CliResult result = scratch.RunOnSimulator("ATtiny13", c.Arguments);
        EXPECT_EQ(result.Status, 2) << c.Arguments[1];
        EXPECT_NE(result.Err.find(c.Message), std::string::npos) << result.Err;
    }
}

// A read whose file cannot be written once the chip is read says why (here a link into a folder
// that is not there); a name as long as the file system allows is written.
TEST(CliHexFiles, AFailedSaveSaysWhyAndTheLongestNameIsSaved) {
    CliScratch scratch;
    std::filesystem::create_symlink("gone/out.hex", scratch.Dir() / "link.hex");
    const CliResult failed = scratch.RunOnSimulator("ATtiny13", {"read", "link.hex"});
    EXPECT_EQ(failed.Status, 2);
    EXPECT_EQ(failed.Err, "pelorix-cli: link.hex: File Save Error: No such file or directory\n");

    const std::string longest = std::string(251, 'r') + ".hex";
    const CliResult saved = scratch.RunOnSimulator("ATtiny13", {"read", longest});
    EXPECT_EQ(saved.Status, 0) << saved.Err;
    EXPECT_EQ(scratch.ReadHex(longest, 1024), std::vector<std::uint8_t>(1024, 0xFF));
}

// An output place that cannot even be examined is a usage error with its message, never an
// abort.
TEST(CliHexFiles, AnOutputPathThatCannotBeExaminedIsAUsageError) {
    CliScratch scratch;
    std::filesystem::create_symlink("loop", scratch.Dir() / "loop");
    std::vector<std::string> places{std::string(300, 'n') + "/out.hex", "loop/out.hex", "loop"};
    const bool permissionsApply = geteuid() != 0;
    if (permissionsApply) {
        // A folder without search permission (root searches any folder).
        std::filesystem::create_directories(scratch.Dir() / "closed" / "inner");
        std::filesystem::permissions(scratch.Dir() / "closed", std::filesystem::perms::none);
        places.push_back("closed/inner/out.hex");
    }
    for (const std::string& place : places) {
        const CliResult result = scratch.RunOnSimulator("ATtiny13", {"read", place});
        EXPECT_EQ(result.Status, 2) << place << ": " << result.Err;
        EXPECT_EQ(result.Err, "pelorix-cli: " + place + ": File Save Error\nTry 'pelorix-cli --help' for more information.\n");
    }
    if (permissionsApply)
        std::filesystem::permissions(scratch.Dir() / "closed", std::filesystem::perms::owner_all);
}

// Every check off, a port that cannot be opened: nothing was written, and the run says so.
TEST(CliProgram, AWriteThatDoesNotHappenFails) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(1024, 10, 0x01));
    const CliResult result = scratch.Run({"--device-file", scratch.PathOf("Device.ini"), "-d", "ATtiny13", "-P",
                                          scratch.PathOf("no-such-port"), "--no-signature", "--no-erase",
                                          "--no-blank-check", "--no-verify", "program", "code.hex"});
    // A port that cannot be opened is a usage error (status 2), with its reason.
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err,
              "pelorix-cli: Write Error!\npelorix-cli: The port could not be opened: there is no such port.\n");
}

// A result that cannot be written to stdout is no result: the run fails, and says so on stderr.
TEST(CliOutput, StdoutThatCannotBeWrittenFailsTheRun) {
    CliScratch scratch;
    for (const std::vector<std::string>& command : {std::vector<std::string>{"--help"},
                                                    std::vector<std::string>{"devices"}}) {
        const CliResult result = scratch.RunWithStdoutTo("/dev/full", command);
        EXPECT_EQ(result.Status, 2) << command[0];
        EXPECT_EQ(result.Err, "pelorix-cli: the output cannot be written to standard output\n");
    }
    const CliResult fuses = scratch.RunWithStdoutTo(
        "/dev/full", {"--device-file", scratch.PathOf("Device.ini"), "-P", "Simulator", "-d", "ATtiny13", "fuse", "read"});
    EXPECT_EQ(fuses.Status, 2);
}

TEST(CliSimState, AFileThatIsNotAStateFileIsRefused) {
    CliScratch scratch;
    scratch.WriteText("chip.state", "this is not a simulated chip\n");
    const CliResult result = scratch.RunOnSimulator("ATtiny13", {"signature"});
    EXPECT_EQ(result.Status, 2);
    EXPECT_NE(result.Err.find("chip.state"), std::string::npos) << result.Err;
}

// Without -d and -P the window's saved device and port are used; -d and -P win over them.
TEST(CliDefaults, TheWindowsSavedDeviceAndPortAreTheDefaults) {
    CliScratch scratch;
    scratch.WriteText("pelorix.ini", "[MainSetting]\r\nDevice=attiny13\r\nPort=simulator\r\n");
    const CliResult saved = scratch.Run({"signature"});
    EXPECT_EQ(saved.Status, 0) << saved.Err;
    EXPECT_EQ(saved.Out, "Signature OK\n");

    // A chip that is an ATtiny25: the saved ATtiny13 is then the wrong device.
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny25", {"erase"}).Status, 0);
    EXPECT_EQ(scratch.Run({"--sim-state", "chip.state", "signature"}).Status, 1);
    EXPECT_EQ(scratch.Run({"--sim-state", "chip.state", "-d", "attiny25", "signature"}).Status, 0);
}

}  // namespace

namespace {

// Each flag turns its step of program off: a step left on shows by its failure on a chip made
// to fail it.
TEST(CliProgramFlags, EachFlagTurnsItsStepOff) {
    CliScratch scratch;
    const auto code = PatternImage(1024, 40, 0x61);
    scratch.WriteHex("code.hex", code);
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"program", "code.hex"}).Status, 0);

    // Not erased, the programmed chip fails the blank check; without the check it programs.
    const CliResult checked = scratch.RunOnSimulator("ATtiny13", {"--no-erase", "program", "code.hex"});
    EXPECT_EQ(checked.Status, 1);
    EXPECT_EQ(checked.Err, "pelorix-cli: Blank Check Error!\n");
    const CliResult unchecked =
        scratch.RunOnSimulator("ATtiny13", {"--no-erase", "--no-blank-check", "program", "code.hex"});
    EXPECT_EQ(unchecked.Status, 0) << unchecked.Err;

    // Locked against writing and reading, the chip fails the verify unless it is turned off.
    ASSERT_EQ(scratch.RunOnSimulator("ATtiny13", {"lock", "2"}).Status, 0);
    const std::vector<std::string> keepLocked{"--no-erase", "--no-blank-check", "program", "code.hex"};
    const CliResult verified = scratch.RunOnSimulator("ATtiny13", keepLocked);
    EXPECT_EQ(verified.Status, 1);
    EXPECT_EQ(verified.Err, "pelorix-cli: Verify Error!\n");
    std::vector<std::string> unverified{"--no-verify"};
    unverified.insert(unverified.end(), keepLocked.begin(), keepLocked.end());
    EXPECT_EQ(scratch.RunOnSimulator("ATtiny13", unverified).Status, 0);
}

}  // namespace
