// pelorix-cli with an FTDI adapter's name as its port: the run goes through synchronous
// bit-bang on the adapter (a fake FTDI chip wired to a virtual chip), in-process, since the
// executable would look for real adapters.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliMain.h"
#include "hexfile/HexFile.h"
#include "link/FtdiCalls.h"
#include "link/SerialLine.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiChip.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliFtdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        SetProgramClock(&Clock);
        SetActiveFtdiCalls(&Fake);
    }
    void TearDown() override {
        SetActiveFtdiCalls(nullptr);
        SetProgramClock(nullptr);
        OverrideExecutablePath({});
    }

    int Run(const std::string& port, const std::vector<std::string>& command) {
        std::vector<std::string> arguments{"--device-file", std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini",
                                           "-P", port, "-d", "ATtiny13"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        return RunCli(arguments, environment);
    }

    ScratchDirectory Scratch;
    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip("ATtiny13"), Clock};
    FakeFtdiChip Fake{Chip, &Clock};
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(CliFtdiTest, ReadsTheChipThroughTheAdapterNamedInAnyCase) {
    for (std::size_t i = 0; i < Chip.Flash().size(); ++i) Chip.Flash()[i] = static_cast<std::uint8_t>(i * 5);
    const std::string file = Scratch.File("code.hex").string();

    ASSERT_EQ(Run("ftdi ft232r a12345", {"read", file}), 0) << Err.str();
    std::vector<std::uint8_t> read(Chip.Flash().size(), 0xFF);
    ASSERT_TRUE(ReadHexFile(file, read.data(), static_cast<int>(read.size())).Ok());
    EXPECT_EQ(read, Chip.Flash());
    EXPECT_GT(Fake.Counters().Exchanges, 0u);
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(SerialLine.IsOpen());
}

// A port that cannot be opened is a usage error, as for a tty that is not there.
TEST_F(CliFtdiTest, AnAdapterThatIsNotThereFailsTheRun) {
    EXPECT_EQ(Run("FTDI FT232R B00000", {"signature"}), 2);
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(Fake.Counters().RoundTrips(), 0u);
}

}  // namespace
