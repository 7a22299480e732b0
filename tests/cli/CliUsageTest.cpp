// The conventions of a command-line tool: help, version, and a usage error with status 2 and a
// line that says what is wrong, before anything is sent to a chip.
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "tests/cli/CliRun.h"

namespace {

TEST(CliUsage, HelpAndVersionGoToStdoutWithStatusZero) {
    CliScratch scratch;
    const CliResult help = scratch.Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("Usage: pelorix-cli [options] COMMAND [files]")) << help.Out;
    for (const char* command : {"devices", "ports", "signature", "read CODE.hex", "program CODE.hex", "verify CODE.hex",
                                "blank-check", "erase", "fuse read", "fuse write", "lock LEVEL", "--sim-state"})
        EXPECT_NE(help.Out.find(command), std::string::npos) << command;
    EXPECT_EQ(help.Err, "");

    // Help wins over whatever else is on the line.
    EXPECT_EQ(scratch.Run({"program", "-h"}).Out, help.Out);

    const CliResult version = scratch.Run({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "pelorix-cli 0.1.0\n");
}

TEST(CliUsage, ErrorsGiveStatusTwoAndAHelpfulLine) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(1024, 10, 0x01));
    const std::string deviceFile = scratch.PathOf("Device.ini");
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;  // the first line of stderr, after "pelorix-cli: "
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"flash"}, "unknown command 'flash'"},
        {{"--frobnicate", "erase"}, "unknown option '--frobnicate'"},
        {{"program"}, "program needs a code file (CODE.hex)"},
        {{"read", "a.hex", "b.eep", "c.eep"}, "read takes a code file and at most one EEPROM file"},
        {{"erase", "now"}, "erase takes no arguments"},
        {{"lock"}, "lock needs one level (0, 1 or 2)"},
        {{"lock", "3"}, "lock level '3' is not 0, 1 or 2"},
        {{"lock", "-1"}, "lock level '-1' is not 0, 1 or 2"},
        {{"--lock", "x", "program", "code.hex"}, "lock level 'x' is not 0, 1 or 2"},
        {{"-P"}, "option -P needs a value"},
        {{"--device="}, "option --device needs a value"},
        {{"--no-erase", "verify", "code.hex"}, "--no-erase applies to program only"},
        {{"--lock", "1", "erase"}, "--lock applies to program only"},
        {{"--no-signature", "erase"}, "--no-signature applies to program, read, verify, fuse write and lock only"},
        {{"fuse"}, "fuse needs 'read' or 'write'"},
        {{"fuse", "read", "low"}, "fuse read takes no further arguments"},
        {{"fuse", "write"}, "fuse write needs at least one of low=XX, high=XX, ext=XX, +NAME, -NAME"},
        {{"fuse", "write", "lfuse=E2"}, "fuse write expects low=XX, high=XX, ext=XX, +NAME or -NAME, not 'lfuse=E2'"},
        {{"fuse", "write", "+CK-DIV8"}, "fuse write expects low=XX, high=XX, ext=XX, +NAME or -NAME, not '+CK-DIV8'"},
        // Only after "fuse write" does -NAME unprogram a bit; a lower-case letter keeps an option.
        {{"-CKOUT", "fuse", "write"}, "unknown option '-CKOUT'"},
        {{"fuse", "write", "-ckout"}, "unknown option '-ckout'"},
        {{"-P", "Simulator", "-d", "ATmega328P", "--device-file", deviceFile, "fuse", "write", "+CKDIV9"},
         "This device has no fuse bit of that name: CKDIV9"},
        {{"-P", "Simulator", "-d", "ATmega328P", "--device-file", deviceFile, "fuse", "write", "+CKDIV8", "+ckdiv8"},
         "A fuse bit is given twice: ckdiv8"},
        {{"-P", "Simulator", "-d", "ATmega328P", "--device-file", deviceFile, "fuse", "write", "+CKDIV8", "-CKDIV8"},
         "A fuse bit is given twice: CKDIV8"},
        {{"fuse", "write", "low=E2", "low=E4"}, "fuse low is given twice"},
        {{"--chip-clock", "40", "erase"}, "chip clock '40' is not a clock in MHz from 0.1 to 32"},
        {{"--chip-clock=16MHz", "erase"}, "chip clock '16MHz' is not a clock in MHz from 0.1 to 32"},
        {{"erase", "--chip-clock"}, "option --chip-clock needs a value"},
        {{"ports", "--verbose"}, "--verbose applies to the commands that reach the chip; ports opens no port"},
        {{"fuse", "write", "high="}, "fuse high needs a hexadecimal value"},
        {{"-P", "Simulator", "-d", "ATtiny13", "--device-file", deviceFile, "fuse", "write", "ext=zz"},
         "ext=zz: The fuse value is not a hexadecimal number."},
        {{"-P", "Simulator", "-d", "ATtiny99", "--device-file", deviceFile, "erase"},
         "unknown device 'ATtiny99' (see 'pelorix-cli devices')"},
        {{"-P", "Simulator", "--device-file", deviceFile, "erase"},
         "no device selected: give one with -d DEVICE (see 'pelorix-cli devices')"},
        {{"-d", "ATtiny13", "--device-file", deviceFile, "erase"},
         "no port selected: give one with -P PORT (see 'pelorix-cli ports')"},
        {{"-P", "/dev/pelorix-test-no-such-port", "-d", "ATtiny13", "--sim-state", "s", "erase"},
         "--sim-state applies to the port Simulator only"},
        {{"--device-file", "missing.ini", "devices"}, "cannot read the device file missing.ini"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.Arguments)
            line += argument + " ";
        const CliResult result = scratch.Run(c.Arguments);
        EXPECT_EQ(result.Status, 2) << line;
        EXPECT_TRUE(result.Err.starts_with("pelorix-cli: " + c.Message + "\n")) << line << "\n" << result.Err;
        EXPECT_EQ(result.Out, "") << line;
    }
    // Nothing ran on a chip: no state file was made.
    EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "s"));
}

TEST(CliUsage, OptionsMayBeJoinedToTheirValuesAndFollowTheCommand) {
    CliScratch scratch;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-PSimulator", "-dATtiny13", "signature"},
          std::vector<std::string>{"signature", "--port=simulator", "--device=attiny13"},
          std::vector<std::string>{"--port", "Simulator", "signature", "-d", "ATTINY13"}}) {
        const CliResult result = scratch.Run(arguments);
        EXPECT_EQ(result.Status, 0) << arguments[0] << "\n" << result.Err;
        EXPECT_EQ(result.Out, "Signature OK\n");
    }
}

TEST(CliDevices, ListsTheSectionsOfTheDeviceFileInFileOrder) {
    CliScratch scratch;
    const std::vector<std::string> sections = IniFile(scratch.Dir() / "Device.ini").ReadSections();
    ASSERT_FALSE(sections.empty());
    std::string expected;
    for (const std::string& section : sections)
        expected += section + "\n";

    // The device file beside the program is the default.
    const CliResult beside = scratch.Run({"devices"});
    EXPECT_EQ(beside.Status, 0);
    EXPECT_EQ(beside.Out, expected);

    scratch.WriteText("mine.ini", "[Second]\r\nCodeMemory=2048\r\n[First]\r\n");
    const CliResult mine = scratch.Run({"--device-file", "mine.ini", "devices"});
    EXPECT_EQ(mine.Status, 0);
    EXPECT_EQ(mine.Out, "Second\nFirst\n");
}

TEST(CliDevices, ADeviceRecordTheLinkCannotUseIsRefused) {
    CliScratch scratch;
    scratch.WriteText("odd.ini", "[Odd]\r\nCodeMemory=1000\r\nCodePageSize=$30\r\n");
    const CliResult result = scratch.Run({"--device-file", "odd.ini", "-d", "odd", "-P", "Simulator", "erase"});
    EXPECT_EQ(result.Status, 2);
    EXPECT_TRUE(result.Err.starts_with("pelorix-cli: Odd: ")) << result.Err;
}

}  // namespace
