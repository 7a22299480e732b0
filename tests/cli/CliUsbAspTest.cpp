// pelorix-cli with USBasps on USB, in-process, since the executable would look for real ones:
// the USB calls are a simulated bus of USBasps running the firmware model, each on a virtual chip
// of its own. The port names that choose a USBasp ("usb", "usb:SERIAL", "usb:SOCKET", the listed
// names) and imply the programmer, several USBasps refused with their names, the clock the SCK is
// chosen for, the old firmware, and every failure in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "cli/CliMain.h"
#include "commands/OutcomeText.h"
#include "hexfile/HexFile.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimulatedUsbBus.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ScratchDirectory.h"
#include "usb/UsbCalls.h"

namespace {

class CliUsbAspTest : public ::testing::Test {
public:  // the case tables arrange through the fixture
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        SetProgramClock(&Clock);
        Before = ActiveUsbCallsFactory();
        NewBus();
    }
    // An empty bus in place of the one before.
    void NewBus() {
        Bus = std::make_unique<SimulatedUsbBus>();
        Chips.clear();
        SetUsbCallsFactory(Bus->Calls());
    }
    void TearDown() override {
        SetUsbCallsFactory(Before);
        SetProgramClock(nullptr);
        OverrideExecutablePath({});
        EXPECT_EQ(Bus->OpenDevices(), 0) << "every USBasp was let go";
        for (const auto& chip : Chips) EXPECT_FALSE(chip->InProgrammingMode()) << "every chip runs";
    }

    // A USBasp (with that serial number, none for "") on a chip of its own.
    UsbAspFirmware& Plug(const std::string& serial, const std::string& socket,
                         UsbAspRelease release = UsbAspRelease::Of2011) {
        Chips.push_back(std::make_unique<VirtualTarget>(*FindCatalogueChip(Device), Clock));
        return Bus->AddUsbAsp(*Chips.back(), Clock, serial, socket, 1, release);
    }
    VirtualTarget& Chip(std::size_t n) { return *Chips.at(n); }

    int Run(const std::string& port, const std::vector<std::string>& command) {
        Out.str("");
        Err.str("");
        std::vector<std::string> arguments{"--device-file", std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini",
                                           "-P", port, "-d", Device};
        arguments.insert(arguments.end(), command.begin(), command.end());
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        return RunCli(arguments, environment);
    }
    std::vector<std::uint8_t> ReadFile(const std::string& file, std::size_t size) const {
        std::vector<std::uint8_t> image(size, 0xFF);
        EXPECT_TRUE(ReadHexFile(file, image.data(), static_cast<int>(image.size())).Ok());
        return image;
    }

    std::string Device = "ATtiny13";
    ScratchDirectory Scratch;
    VirtualClock Clock;
    std::vector<std::unique_ptr<VirtualTarget>> Chips;
    std::unique_ptr<SimulatedUsbBus> Bus;
    UsbCallsFactory Before;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(CliUsbAspTest, TheOneUsbAspIsTakenByUsbAndAUsbAspsNameImpliesTheProgrammer) {
    Plug("", "1.4");
    for (std::size_t i = 0; i < Chip(0).Flash().size(); ++i) Chip(0).Flash()[i] = static_cast<std::uint8_t>(i * 7);
    const std::string file = Scratch.File("code.hex").string();
    for (const std::vector<std::string>& how : std::vector<std::vector<std::string>>{
             {"usb"}, {"-c", "usbasp", "usb"}, {"USBasp at USB 1-1.4"}, {"usb:1-1.4"}, {"USB"}}) {
        SCOPED_TRACE(how.back());
        std::vector<std::string> command(how.begin(), how.end() - 1);
        command.insert(command.end(), {"read", file});
        ASSERT_EQ(Run(how.back(), command), 0) << Err.str();
        EXPECT_EQ(Err.str(), "");
        EXPECT_EQ(ReadFile(file, Chip(0).Flash().size()), Chip(0).Flash());
    }
    // Another kind named for a USBasp's name is a mistake.
    EXPECT_EQ(Run("usb", {"-c", "cable", "signature"}), 2);
    EXPECT_NE(Err.str().find("'usb' is a port of the usbasp programmer"), std::string::npos) << Err.str();
}

TEST_F(CliUsbAspTest, TwoUsbAspsAreToldApartBySerialNumberAndBySocket) {
    Plug("A1", "1.2");
    Plug("", "1.3");
    std::fill(Chip(0).Flash().begin(), Chip(0).Flash().end(), 0xA1);
    std::fill(Chip(1).Flash().begin(), Chip(1).Flash().end(), 0x13);
    const std::string file = Scratch.File("code.hex").string();
    const struct {
        const char* Port;
        std::size_t Chip;
    } cases[] = {{"usb:A1", 0}, {"USBasp A1", 0}, {"usb:a1", 0}, {"usb:1-1.3", 1}, {"USBasp at USB 1-1.3", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Port);
        ASSERT_EQ(Run(c.Port, {"read", file}), 0) << Err.str();
        EXPECT_EQ(ReadFile(file, Chip(c.Chip).Flash().size()), Chip(c.Chip).Flash());
    }

    // "usb" cannot choose: the run is refused with the names to choose from, and neither is opened.
    const std::uint64_t opens = Chip(0).Counters().Opens + Chip(1).Counters().Opens;
    EXPECT_EQ(Run("usb", {"signature"}), 2);
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(Err.str(), "pelorix-cli: More than one USBasp is plugged in. Choose one by its name, or by \"usb:\" and "
                         "its serial number:\npelorix-cli: USBasp A1\npelorix-cli: USBasp at USB 1-1.3\n");
    EXPECT_EQ(Chip(0).Counters().Opens + Chip(1).Counters().Opens, opens) << "no chip was reached";
}

TEST_F(CliUsbAspTest, EachFailureIsSaidInWordsAndNoneIsASignatureError) {
    const struct {
        const char* What;
        std::function<void(CliUsbAspTest&)> Arrange;
        int Status;
        const char* Says;
    } cases[] = {
        {"no USBasp", [](CliUsbAspTest&) {}, 2, "No USBasp was found. Plug it in and try again."},
        {"another name", [](CliUsbAspTest& t) { t.Plug("A1", "1.2"); }, 2, "The USBasp was not found."},
        {"permission denied",
         [](CliUsbAspTest& t) {
             t.Plug("", "1.2");
             t.Bus->At(0).Permitted = false;
         },
         2, "You may not use the USBasp. Add the udev rule from the README"},
        {"held by another program",
         [](CliUsbAspTest& t) {
             t.Plug("", "1.2");
             t.Bus->At(0).HeldElsewhere = true;
         },
         2, "Another program is using the USBasp."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        NewBus();
        c.Arrange(*this);
        EXPECT_EQ(Run(c.What == std::string("another name") ? "usb:B2" : "usb", {"signature"}), c.Status);
        EXPECT_EQ(Out.str(), "");
        const std::string err = Err.str();
        EXPECT_NE(err.find(c.Says), std::string::npos) << err;
        EXPECT_EQ(err.find("Signature Error"), std::string::npos) << "the chip was never asked: " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// The USBasp answers, the chip does not: the command's error, then what to check.
TEST_F(CliUsbAspTest, AChipThatDoesNotAnswerIsToldAfterTheSignatureError) {
    Plug("", "1.2");
    Chip(0).FailProgrammingEnables(-1);
    EXPECT_EQ(Run("usb", {"signature"}), 1);
    EXPECT_EQ(Err.str(), "pelorix-cli: Signature Error\n"
                         "pelorix-cli: The USBasp answers but the chip does not: check the cable and the chip's "
                         "power.\n");
}

// Pulled out while the code memory is written: the run fails and says the chip may be partly
// written.
TEST_F(CliUsbAspTest, AUsbAspUnpluggedDuringAProgramSaysTheChipMayBePartlyWritten) {
    UsbAspFirmware& firmware = Plug("", "1.2");
    const std::string file = Scratch.File("code.hex").string();
    std::vector<std::uint8_t> image(Chip(0).Flash().size());
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3 + 1);
    ASSERT_TRUE(WriteHexFile(file, image.data(), static_cast<int>(image.size())));
    ASSERT_EQ(Run("usb", {"program", file, "--no-verify"}), 0) << Err.str();
    // The same run again, cut off well into the write, which its last packets are.
    const std::uint64_t packets = firmware.Counters().Packets;
    std::fill(Chip(0).Flash().begin(), Chip(0).Flash().end(), 0x00);
    firmware.ResetCounters();
    firmware.UnplugAfterPackets(packets * 9 / 10);
    EXPECT_EQ(Run("usb", {"program", file, "--no-verify"}), 1);
    EXPECT_EQ(Err.str(), "pelorix-cli: Write Error!\n"
                         "pelorix-cli: The USBasp was unplugged or stopped answering during the command: the chip may "
                         "be partly written.\n");
}

// The SCK from the chip clock: a chip on its factory clock with no option, a crystal chip with
// --chip-clock at a faster SCK, a chip slower than its --chip-clock at the slowest SCK and told.
TEST_F(CliUsbAspTest, TheSckIsChosenForTheChipClockAndVerboseTellsIt) {
    UsbAspFirmware& firmware = Plug("", "1.2");
    ASSERT_EQ(Run("usb", {"--verbose", "signature"}), 0) << Err.str();
    EXPECT_NE(Err.str().find("pelorix-cli: USBasp: SCK 187.5 kHz\n"), std::string::npos) << Err.str();
    EXPECT_EQ(firmware.SckInForce(), 9);

    firmware.SetChipClockKHz(16'000);
    ASSERT_EQ(Run("usb", {"--verbose", "--chip-clock", "16", "signature"}), 0) << Err.str();
    EXPECT_NE(Err.str().find("pelorix-cli: USBasp: SCK 1.5 MHz\n"), std::string::npos) << Err.str();
    EXPECT_EQ(firmware.SckInForce(), 12);

    firmware.SetChipClockKHz(1'000);
    ASSERT_EQ(Run("usb", {"--verbose", "--chip-clock", "16", "signature"}), 0) << Err.str();
    EXPECT_NE(Err.str().find("pelorix-cli: " + std::string(SlowestProgrammerClockMessage) + "\n"), std::string::npos)
        << Err.str();
    EXPECT_NE(Err.str().find("USBasp: SCK 500 Hz, its slowest, after the chip did not answer faster"),
              std::string::npos)
        << Err.str();
}

// The firmware of 2007 cannot set its SCK: --verbose says so, and a chip that does not answer at
// its 375 kHz is told the jumper; with the jumper set, the chip answers.
TEST_F(CliUsbAspTest, TheOldFirmwaresWordsNameTheSlowClockJumper) {
    UsbAspFirmware& firmware = Plug("", "1.2", UsbAspRelease::Of2007);
    EXPECT_EQ(Run("usb", {"--verbose", "signature"}), 1);
    EXPECT_EQ(Err.str(), "pelorix-cli: Signature Error\n"
                         "pelorix-cli: The USBasp answers but the chip does not, and this USBasp cannot set its clock; "
                         "set its slow-clock jumper for chips below 1.5 MHz. Check the cable and the chip's power "
                         "too.\n"
                         "pelorix-cli: USBasp: its firmware cannot set its clock (SCK 375 kHz, or 8 kHz with the "
                         "slow-clock jumper)\n");
    firmware.SetSlowClockJumper(true);
    EXPECT_EQ(Run("usb", {"signature"}), 0) << Err.str();
}

}  // namespace
