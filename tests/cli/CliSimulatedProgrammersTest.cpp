// The built pelorix-cli on the simulated programmers' ports: the USBasp's firmware model on a
// virtual chip, and an Arduino running the sketch's model on a virtual chip of its own, with the
// UART's time at the baud set. Each run is a chip of its own: what a run writes, its verify reads
// back. (The USBasps on USB, several of them, and the Arduino on a tty are shown in-process:
// CliUsbAspTest, CliArduinoIspTest.)
#include <gtest/gtest.h>

#include "tests/cli/CliRun.h"

namespace {

constexpr const char* UsbAspPort = "USBasp (simulated)";
constexpr const char* ArduinoPort = "Arduino as ISP (simulated)";

std::vector<std::string> With(const CliScratch& scratch, const std::string& device, std::vector<std::string> rest) {
    std::vector<std::string> all{"--device-file", scratch.PathOf("Device.ini"), "-d", device};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

TEST(CliSimulatedUsbAsp, ProgramsAndVerifiesWithTheKindNamedOrImpliedByThePort) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(32768, 20000, 0x21));
    scratch.WriteHex("data.eep", PatternImage(1024, 1024, 0x22));
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "-c usbasp" : "implied");
        std::vector<std::string> rest;
        if (named) rest = {"-c", "usbasp"};
        rest.insert(rest.end(), {"-P", UsbAspPort, "--verbose", "program", "code.hex", "data.eep"});
        const CliResult run = scratch.Run(With(scratch, "ATmega328P", rest));
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "Program End (fuses left as they were)\n");
        // A chip on its factory clock with no option: the SCK for 1 MHz, and nothing else to say.
        EXPECT_EQ(run.Err, "pelorix-cli: USBasp: SCK 187.5 kHz\n");
    }
    // Another kind named for the simulated USBasp's port is a mistake.
    const CliResult wrong = scratch.Run(With(scratch, "ATmega328P", {"-c", "arduino-isp", "-P", UsbAspPort, "erase"}));
    EXPECT_EQ(wrong.Status, 2) << wrong.Err;
}

// The simulated USBasp's chip runs on its factory clock: --chip-clock 16 is too fast for it, and
// the run goes through at the slowest SCK and says so, whatever else it says.
TEST(CliSimulatedUsbAsp, AChipSlowerThanItsChipClockIsReachedAtTheSlowestSckAndTheRunSaysSo) {
    CliScratch scratch;
    scratch.WriteHex("code.hex", PatternImage(1024, 200, 0x31));
    const CliResult run =
        scratch.Run(With(scratch, "ATtiny13", {"-P", UsbAspPort, "--chip-clock", "16", "program", "code.hex"}));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Program End (fuses left as they were)\n");
    EXPECT_EQ(run.Err, "pelorix-cli: The chip did not answer at the SCK its chip clock setting allows, so the USBasp "
                       "ran at its slowest clock (500 Hz). Set the chip clock setting to the clock the chip runs "
                       "on.\n");
}

// The whole EEPROM of an ATmega328P and of an ATmega2560, and the 2560's flash above 128 KiB,
// written through the sketch and read back by the run's verify: the sketch's EEPROM addresses
// and the extended address byte each in their place.
TEST(CliSimulatedArduino, TheWholeEepromAndFlashAbove128KiBAreWrittenAndReadBack) {
    const struct {
        const char* Device;
        int Flash;
        int Eeprom;
    } cases[] = {{"ATmega328P", 32768, 1024}, {"ATmega2560", 262144, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Device);
        CliScratch scratch;
        std::vector<std::uint8_t> code = PatternImage(c.Flash, 2048, 0x41);
        // Above 128 KiB (and at the top of the flash) on the ATmega2560.
        if (c.Flash > 131072) {
            const std::vector<std::uint8_t> high = PatternImage(4096, 4096, 0x42);
            std::copy(high.begin(), high.end(), code.begin() + 131072);
            std::copy(high.begin(), high.end(), code.end() - 4096);
        }
        scratch.WriteHex("code.hex", code);
        scratch.WriteHex("data.eep", PatternImage(c.Eeprom, c.Eeprom, 0x43));
        const CliResult run = scratch.Run(With(scratch, c.Device,
                                               {"-c", "arduino-isp", "-P", ArduinoPort, "-b", "19200", "--verbose",
                                                "program", "code.hex", "data.eep"}));
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "Program End (fuses left as they were)\n");
        EXPECT_EQ(run.Err, "pelorix-cli: ArduinoISP sketch 1.18 (hardware 2)\n");
    }
}

// The simulated sketch runs at its own 19200 baud: asked at another rate it never answers in
// step, and the run says what to look at.
TEST(CliSimulatedArduino, AnotherBaudThanTheSketchsIsToldInWords) {
    CliScratch scratch;
    const CliResult run =
        scratch.Run(With(scratch, "ATmega328P", {"-c", "arduino-isp", "-P", ArduinoPort, "-b", "115200", "signature"}));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "pelorix-cli: Signature Error\n"
                       "pelorix-cli: The Arduino did not answer: there is no ArduinoISP sketch on it, or the sketch was "
                       "built for another baud rate, or the board was still starting after its reset.\n");
}

}  // namespace
