// pelorix-cli job run on two USBasps, in-process: the USBasps are the firmware's model on one
// simulated USB bus, installed as the USB calls every programmer of the program makes, each
// wired to a virtual chip of its own on a clock of its own. The run goes through everything a
// real one does: the listing of -P all-usbasp, one worker per USBasp, each choosing its own by
// its serial number among the two on the bus. Every chip is programmed and verified with a
// number of its own, and each USBasp lets its chip go.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimulatedUsbBus.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ScratchDirectory.h"

namespace {

constexpr const char* Device = "ATtiny13";
constexpr std::size_t SerialAddress = 0x10;  // in the EEPROM, four bytes little-endian

// A chip on a clock of its own.
struct Socket {
    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip(Device), Clock};
};

class CliUsbAspJobRunTest : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        for (const char* serial : {"A", "B"}) {
            Sockets.push_back(std::make_unique<Socket>());
            Firmwares.push_back(
                &Bus.AddUsbAsp(Sockets.back()->Chip, Sockets.back()->Clock, serial, std::to_string(Sockets.size())));
        }
        SetUsbCallsFactory(Bus.Calls());
    }
    void TearDown() override {
        SetUsbCallsFactory({});
        OverrideExecutablePath({});
    }

    int RunJob(const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"--device-file", std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini",
                                           "job", "run", Scratch.File("job.ini").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        return RunCli(arguments, environment);
    }

    ScratchDirectory Scratch;
    SimulatedUsbBus Bus;
    std::vector<std::unique_ptr<Socket>> Sockets;
    std::vector<UsbAspFirmware*> Firmwares;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_P(CliUsbAspJobRunTest, EachUsbAspProgramsItsOwnChip) {
    std::vector<std::uint8_t> code(300);
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 5 + 1);
    WriteText(Scratch.File("code.bin"), std::string(code.begin(), code.end()));
    WriteText(Scratch.File("job.ini"), "[Job]\nDevice=ATtiny13\nCodeFile=code.bin\nLogFile=log.csv\n"
                                       "[SerialNumber]\nMemory=EEPROM\nAddress=0x10\nWidth=4\nForm=little-endian\n"
                                       "First=1000\nLast=9999\nCounterFile=serial.txt\n");
    std::vector<std::string> options = GetParam();
    options.insert(options.end(), {"--count", "2"});

    ASSERT_EQ(RunJob(options), 0) << Out.str() << Err.str();

    std::set<std::uint32_t> serials;
    for (std::size_t k = 0; k < Sockets.size(); ++k) {
        const VirtualTarget& chip = Sockets[k]->Chip;
        SCOPED_TRACE(k);
        EXPECT_TRUE(std::equal(code.begin(), code.end(), chip.Flash().begin()));
        std::uint32_t serial = 0;
        for (int b = 3; b >= 0; --b) serial = serial << 8 | chip.Eeprom()[SerialAddress + b];
        serials.insert(serial);
        // Let go: the USBasp's pins off the chip, the chip out of reset.
        EXPECT_FALSE(Firmwares[k]->PinsDriven());
        EXPECT_FALSE(chip.IsOpen());
        EXPECT_EQ(Firmwares[k]->Counters().MissedPulses, 0u);
    }
    EXPECT_EQ(serials, (std::set<std::uint32_t>{1000, 1001})) << "a number of its own for each chip";
    EXPECT_EQ(Bus.OpenDevices(), 0);
    const std::string out = Out.str();
    EXPECT_NE(out.find("Chips passed: 2"), std::string::npos) << out;
}

// Every USBasp plugged in, as -P all-usbasp lists them; and each named by its serial number.
INSTANTIATE_TEST_SUITE_P(Ports, CliUsbAspJobRunTest,
                         ::testing::Values(std::vector<std::string>{"-P", "all-usbasp"},
                                           std::vector<std::string>{"--port", "usb:A", "--port", "usb:B", "-c",
                                                                    "usbasp"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             return info.index == 0 ? std::string("AllUsbAsp") : std::string("BySerialNumber");
                         });

}  // namespace
