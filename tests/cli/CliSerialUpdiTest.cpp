// pelorix-cli on the simulated SerialUPDI adapter, end to end: the UPDI parts' fuses by name, a
// program at both speeds of the UPDI clock, detection by the signature row, the lock, the user
// row, and the faults in words. Each run's simulated chip is a fresh one of the device named.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/CliRun.h"

namespace {

constexpr const char* SimulatedPort = "SerialUPDI (simulated)";

// A scratch directory with the UPDI parts' device file beside Device.ini, as a package has it.
class UpdiScratch : public CliScratch {
public:
    UpdiScratch() {
        std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "DeviceUpdi.ini",
                                   PathOf("DeviceUpdi.ini"));
    }
    CliResult On(const std::string& device, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-c", "serialupdi", "-P", SimulatedPort, "-d", device});
        return Run(arguments);
    }
};

TEST(CliSerialUpdi, FuseReadPrintsEachFuseOfThePartByName) {
    UpdiScratch scratch;
    const CliResult tiny = scratch.On("ATtiny1614", {"fuse", "read"});
    EXPECT_EQ(tiny.Status, 0) << tiny.Err;
    EXPECT_EQ(tiny.Out, "wdtcfg=00 bodcfg=00 osccfg=7E tcd0cfg=00 syscfg0=F6 syscfg1=FF append=00 bootend=00\n");
    const CliResult da = scratch.On("AVR128DA28", {"fuse", "read"});
    EXPECT_EQ(da.Status, 0) << da.Err;
    EXPECT_EQ(da.Out, "wdtcfg=00 bodcfg=00 osccfg=00 syscfg0=C0 syscfg1=00 codesize=00 bootsize=00\n");
}

// Names and aliases in any case; SYSCFG0's UPDI pin setting is kept, and the output says why.
TEST(CliSerialUpdi, FuseWriteTakesNamesAndKeepsTheUpdiPin) {
    UpdiScratch scratch;
    const CliResult write = scratch.On("ATtiny1614", {"fuse", "write", "OSCCFG=01", "syscfg0=F2", "CodeSize=04"});
    EXPECT_EQ(write.Status, 0) << write.Err;
    EXPECT_EQ(write.Out,
              "syscfg0=F2 -> F6: changed so that the chip stays programmable\n"
              "  RSTPINCFG in SYSCFG0 kept at UPDI: set otherwise, the pin is no longer the UPDI pin, and only a "
              "12 V pulse would let a programmer reach the chip again.\n"
              "wdtcfg=00 bodcfg=00 osccfg=01 tcd0cfg=00 syscfg0=F6 syscfg1=FF append=04 bootend=00\n");
    EXPECT_EQ(write.Err, "");

    struct Refused {
        std::string Device;
        std::vector<std::string> Values;
        std::string Err;
    };
    const Refused refused[] = {
        {"ATtiny1614", {"low=E2"}, "pelorix-cli: This device has no such fuse: low\n"},
        {"ATmega328P", {"osccfg=01"}, "pelorix-cli: This device has no such fuse: osccfg\n"},
        {"ATtiny1614", {"append=01", "codesize=02"}, "pelorix-cli: fuse codesize is given twice\n"},
        {"ATtiny1614", {"lfuse=E2"}, "pelorix-cli: fuse write expects low=XX, high=XX, ext=XX, +NAME or -NAME, not "
                                     "'lfuse=E2'\n"},
        {"ATtiny1614", {"osccfg=zz"}, "pelorix-cli: osccfg=zz: The fuse value is not a hexadecimal number.\n"},
    };
    for (const Refused& r : refused) {
        std::vector<std::string> arguments{"-d", r.Device, "-P", r.Device == "ATmega328P" ? "Simulator" : SimulatedPort,
                                           "fuse", "write"};
        arguments.insert(arguments.end(), r.Values.begin(), r.Values.end());
        const CliResult result = scratch.Run(arguments);
        EXPECT_EQ(result.Status, 2) << r.Values[0];
        EXPECT_TRUE(result.Err.starts_with(r.Err)) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
}

TEST(CliSerialUpdi, ProgramsAtBothSpeedsOfTheUpdiClock) {
    UpdiScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(16384, 5000, 0x21));
    scratch.WriteHex("data.eep", PatternImage(256, 200, 0x31));
    for (const char* device : {"ATtiny1614", "AVR128DA28"}) {
        for (const char* baud : {"115200", "460800"}) {
            SCOPED_TRACE(std::string(device) + " " + baud);
            const CliResult result = scratch.On(device, {"-b", baud, "--verbose", "program", "code.hex", "data.eep"});
            EXPECT_EQ(result.Status, 0) << result.Err;
            EXPECT_EQ(result.Out, "Program End (fuses left as they were)\n");
            const std::string clock = std::string(baud) == "115200" ? " baud on the default 4 MHz UPDI clock\n"
                                                                    : " baud, the UPDI clock raised to 16 MHz for it\n";
            EXPECT_NE(result.Err.find("pelorix-cli: UPDI revision "), std::string::npos) << result.Err;
            EXPECT_NE(result.Err.find(std::string(baud) + clock), std::string::npos) << result.Err;
        }
    }
}

// detect and -d auto read the signature row of whatever UPDI part is there: the one -d names, or
// the window's saved device, in the simulated socket; from a classic part or none, the first UPDI
// part of the list, as the Simulator holds the first device.
TEST(CliSerialUpdi, DetectionFindsThePartByItsSignatureRow) {
    UpdiScratch scratch;
    const CliResult detect = scratch.On("AVR64DD32", {"detect"});
    EXPECT_EQ(detect.Status, 0) << detect.Err;
    EXPECT_EQ(detect.Out, "Device detected: AVR64DD32 (1E 96 1A)\n");
    for (const char* from : {"ATmega328P", "auto"}) {
        const CliResult first = scratch.On(from, {"detect"});
        EXPECT_EQ(first.Status, 0) << from << ": " << first.Err;
        EXPECT_EQ(first.Out, "Device detected: ATtiny202 (1E 91 23)\n") << from;
    }
    const CliResult empty = scratch.Run({"-P", "SerialUPDI (simulated, no chip)", "-d", "auto", "detect"});
    EXPECT_EQ(empty.Status, 1);
    EXPECT_NE(empty.Err.find("the chip never answered"), std::string::npos) << empty.Err;

    scratch.WriteText("pelorix.ini", "[MainSetting]\nDevice=ATmega4809\nPort=SerialUPDI (simulated)\n");
    const CliResult automatic = scratch.Run({"-c", "serialupdi", "-d", "auto", "fuse", "write", "osccfg=02"});
    EXPECT_EQ(automatic.Status, 0) << automatic.Err;
    EXPECT_EQ(automatic.Err, "Device detected: ATmega4809 (1E 96 51)\n");
    EXPECT_EQ(automatic.Out, "wdtcfg=00 bodcfg=00 osccfg=02 syscfg0=F6 syscfg1=FF append=00 bootend=00\n");
}

TEST(CliSerialUpdi, LockOneLocksTheChip) {
    UpdiScratch scratch;
    const CliResult lock = scratch.On("ATtiny1614", {"lock", "1"});
    EXPECT_EQ(lock.Status, 0) << lock.Err;
    EXPECT_EQ(lock.Out, "Lock bits written: 1\n");
    // Only a chip erase opens it again: level 0 is no lock write.
    const CliResult open = scratch.On("ATtiny1614", {"lock", "0"});
    EXPECT_EQ(open.Status, 1);
    EXPECT_EQ(open.Out, "");
}

TEST(CliSerialUpdi, TheUserRowGoesWithReadProgramAndVerify) {
    UpdiScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(4096, 1000, 0x41));
    scratch.WriteHex("row.hex", PatternImage(64, 40, 0x51));
    const CliResult program = scratch.On("ATmega4809", {"program", "code.hex", "--user-row", "row.hex"});
    EXPECT_EQ(program.Status, 0) << program.Err;
    EXPECT_EQ(program.Out, "Program End (fuses left as they were)\n");

    // A fresh chip's user row is erased: read writes it so, and verify finds the difference.
    const CliResult read = scratch.On("ATmega4809", {"read", "back.hex", "--user-row", "back-row.hex"});
    EXPECT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(scratch.ReadHex("back-row.hex", 64), std::vector<std::uint8_t>(64, 0xFF));
    const CliResult verify = scratch.On("ATmega4809", {"--no-signature", "verify", "back.hex", "--user-row", "row.hex"});
    EXPECT_EQ(verify.Status, 1);
    EXPECT_EQ(verify.Err, "pelorix-cli: Verify Error!\n");

    const CliResult classic = scratch.RunOnSimulator("ATmega328P", {"read", "x.hex", "--user-row", "r.hex"});
    EXPECT_EQ(classic.Status, 2);
    EXPECT_TRUE(classic.Err.starts_with("pelorix-cli: --user-row: This device has no user row\n")) << classic.Err;
    const CliResult erase = scratch.On("ATmega4809", {"erase", "--user-row", "r.hex"});
    EXPECT_EQ(erase.Status, 2);
    EXPECT_TRUE(erase.Err.starts_with("pelorix-cli: --user-row applies to read, program and verify only\n"));
}

TEST(CliSerialUpdi, FaultsAreSaidInWords) {
    UpdiScratch scratch;
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string Err;
    };
    const Case cases[] = {
        {{"-P", "SerialUPDI (simulated, no chip)", "-d", "ATtiny1614", "signature"},
         1,
         "pelorix-cli: Signature Error\npelorix-cli: The adapter echoed what was sent, but the chip never answered: the "
         "UPDI pin is not reached, the target has no power, or the chip cannot take this baud rate.\n"},
        {{"-c", "serialupdi", "-P", "/dev/pelorix-test-no-such-port", "-d", "ATtiny1614", "signature"},
         2,
         "pelorix-cli: The port could not be opened: there is no such port.\n"},
        {{"-P", SimulatedPort, "-d", "AVR16EA28", "erase"},
         1,
         "pelorix-cli: ChipErase Error\npelorix-cli: This program does not yet program this part's NVM controller "
         "(version 3, the AVR EA): nothing was sent to the chip.\n"},
        {{"-P", SimulatedPort, "-d", "ATtiny1614", "-b", "921600", "signature"},
         2,
         "pelorix-cli: -b 921600: a UPDI chip takes at most 900000 baud, at its fastest UPDI clock\n"},
        {{"-P", "Simulator", "-d", "ATtiny1614", "erase"},
         2,
         "pelorix-cli: ATtiny1614: This device is programmed through UPDI: choose the SerialUPDI programmer\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = scratch.Run(c.Arguments);
        EXPECT_EQ(result.Status, c.Status) << c.Arguments[1] << "\n" << result.Err;
        EXPECT_TRUE(result.Err.starts_with(c.Err)) << result.Err;
    }
}

}  // namespace
