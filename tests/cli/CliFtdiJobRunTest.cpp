// pelorix-cli job run -P all-ftdi on two and on four FTDI adapters, in-process: the adapters are
// fake FTDI chips on the fake USB buses, each wired to a virtual chip of its own and running on a
// clock of its own. The run goes through everything a real one does: the listing of the
// adapters, one worker per adapter, each worker's router and FTDI backend, each backend's
// libftdi context made by the installed factory. Every chip is programmed and verified, and no
// two backends ever share a context (the buses fail the test at once if one is opened twice or
// used after its close or from two threads at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "commands/ProgramSettings.h"
#include "line/FtdiCalls.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ThreadClocks.h"

namespace {

constexpr const char* Device = "ATtiny13";
constexpr std::size_t SerialAddress = 0x10;  // in the EEPROM, four bytes little-endian

// One adapter with its chip in the socket, on a clock of its own.
struct Adapter {
    explicit Adapter(int index) {
        Fake.Devices = {FakeFtdiChip::Ft232r("PA" + std::to_string(100 + index), "1." + std::to_string(index + 1))};
        Fake.TargetRunsAt(FactoryChipClockKHz);  // SCK too fast for it is missed
    }
    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip(Device), Clock};
    FakeFtdiChip Fake{Chip, &Clock};
};

class CliFtdiJobRunTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        SetProgramClock(&Clocks);
        for (int k = 0; k < GetParam(); ++k) Adapters.push_back(std::make_unique<Adapter>(k));
        for (auto& adapter : Adapters) Buses.Plug(adapter->Fake);
        Buses.ThreadsTakeAdapterClocks = true;
        SetFtdiCallsFactory(Buses.Factory());
    }
    void TearDown() override {
        SetFtdiCallsFactory({});
        SetProgramClock(nullptr);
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
    ThreadClocks Clocks;
    FakeFtdiBuses Buses;
    std::vector<std::unique_ptr<Adapter>> Adapters;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_P(CliFtdiJobRunTest, EveryAdapterProgramsItsOwnChipThroughALibftdiContextOfItsOwn) {
    std::vector<std::uint8_t> code(600);
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + 3);
    WriteText(Scratch.File("code.bin"), std::string(code.begin(), code.end()));
    WriteText(Scratch.File("job.ini"), "[Job]\nDevice=ATtiny13\nCodeFile=code.bin\nLogFile=log.csv\n"
                                       "[SerialNumber]\nMemory=EEPROM\nAddress=0x10\nWidth=4\nForm=little-endian\n"
                                       "First=1000\nLast=9999\nCounterFile=serial.txt\n");
    const int adapters = GetParam();

    ASSERT_EQ(RunJob({"-P", "all-ftdi", "--count", std::to_string(adapters)}), 0) << Out.str() << Err.str();

    const std::string out = Out.str();
    std::set<std::uint32_t> serials;
    std::set<int> contexts;
    for (const auto& adapter : Adapters) {
        const std::string port = "FTDI FT232R " + adapter->Fake.Devices.front().Serial;
        SCOPED_TRACE(port);
        EXPECT_NE(out.find(port + ": chip passed"), std::string::npos) << out;
        // Programmed and verified: the code, and a serial number of its own in the EEPROM.
        EXPECT_TRUE(std::equal(code.begin(), code.end(), adapter->Chip.Flash().begin()));
        const std::vector<std::uint8_t>& eeprom = adapter->Chip.Eeprom();
        std::uint32_t serial = 0;
        for (int k = 3; k >= 0; --k) serial = serial << 8 | eeprom[SerialAddress + k];
        EXPECT_GE(serial, 1000u);
        EXPECT_LT(serial, 1000u + adapters);
        serials.insert(serial);
        // Let go as a real adapter must be: closed, out of bit-bang mode, the chip out of reset.
        EXPECT_FALSE(adapter->Fake.IsOpen());
        EXPECT_FALSE(adapter->Fake.LeftInBitBang);
        EXPECT_FALSE(adapter->Fake.InSyncBitBang());
        EXPECT_FALSE(adapter->Fake.HoldsReset());
        EXPECT_FALSE(adapter->Chip.IsOpen());
        EXPECT_EQ(adapter->Fake.Counters().SetupViolations, 0u);
        EXPECT_EQ(adapter->Fake.Counters().StalledWrites, 0u);
        EXPECT_EQ(adapter->Fake.Counters().RefusedRates, 0u);
        // One context opened this adapter, and it opened no other.
        const std::set<int> openers = Buses.ContextsThatOpened(adapter->Fake);
        ASSERT_EQ(openers.size(), 1u) << "two backends opened one adapter";
        EXPECT_EQ(Buses.ChipsOpenedBy(*openers.begin()).size(), 1u) << "one context opened two adapters";
        contexts.insert(*openers.begin());
    }
    EXPECT_EQ(serials.size(), static_cast<std::size_t>(adapters)) << "a serial number given twice";
    EXPECT_EQ(contexts.size(), static_cast<std::size_t>(adapters));
    // The listing of -P all-ftdi had a context of its own too.
    EXPECT_GT(Buses.ContextsMade(), adapters);
    EXPECT_TRUE(Buses.Misuses().empty());
}

INSTANTIATE_TEST_SUITE_P(Adapters, CliFtdiJobRunTest, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
