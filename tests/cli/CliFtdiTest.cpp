// pelorix-cli with an FTDI adapter's name as its port: the run goes through synchronous
// bit-bang on the adapter (a fake FTDI chip wired to a virtual chip), in-process, since the
// executable would look for real adapters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliMain.h"
#include "hexfile/HexFile.h"
#include "line/FtdiCalls.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"
#include "tests/support/FtdiAdapterRefusals.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliFtdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        SetProgramClock(&Clock);
        SetFtdiCallsFactory(Buses.Factory());
    }
    void TearDown() override {
        SetFtdiCallsFactory({});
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
    FakeFtdiBuses Buses{&Fake};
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

class CliAdapterRefusalTest : public CliFtdiTest, public ::testing::WithParamInterface<FtdiAdapterRefusal> {};

// The adapter's cause and what to do, in place of a signature error (the chip was never asked),
// and status 2.
TEST_P(CliAdapterRefusalTest, SaysWhyAndWhatToDo) {
    GetParam().Arrange(Fake);
    EXPECT_EQ(Run("FTDI FT232R A12345", {"signature"}), 2);
    EXPECT_EQ(Out.str(), "");
    const std::string err = Err.str();
    EXPECT_EQ(err.rfind("pelorix-cli: ", 0), 0u) << err;
    EXPECT_EQ(err.find("Signature Error"), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().Says), std::string::npos) << err;
    EXPECT_EQ(err.find("dialout: join it"), std::string::npos) << "not the serial ports' advice: " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Chip.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(EachCause, CliAdapterRefusalTest, ::testing::ValuesIn(FtdiAdapterRefusals));

// An adapter that does not take the release of reset at the close: the command's message first,
// then what to do, and a failed run even had the command gone through.
TEST_F(CliFtdiTest, AChipTheAdapterMayStillHoldInResetIsToldAndFailsTheRun) {
    Fake.FailAtClose(3, 2);
    EXPECT_EQ(Run("FTDI FT232R A12345", {"signature"}), 1);
    EXPECT_TRUE(Fake.HoldsReset());
    EXPECT_EQ(Err.str(), "pelorix-cli: Signature Error\n"
                         "pelorix-cli: The FTDI adapter did not take the release of reset: it may still hold the "
                         "chip in reset. Unplug the adapter to release the chip.\n");
}

// --verbose tells the rate the adapter measured and the SCK it gives, for the chip clock of
// --chip-clock, else the window's saved one, else the factory clock. The window's settings file
// is the one beside the program (pelorix.ini for pelorix-cli).
TEST_F(CliFtdiTest, VerboseTellsTheMeasuredRateForTheChipClockInUse) {
    const struct {
        const char* What;
        const char* Saved;  // the window's ChipClockKHz; nullptr for none
        std::vector<std::string> Options;
        const char* Says;
    } cases[] = {
        {"the factory clock", nullptr, {},
         "FTDI adapter: 400000 pin states a second measured at rate value 6250, SCK at most 200 kHz for a chip "
         "clock of 1 MHz"},
        {"the window's saved clock", "8000", {}, "for a chip clock of 8 MHz"},
        {"the command line's over the window's", "8000", {"--chip-clock", "16"}, "for a chip clock of 16 MHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Err.str("");
        std::filesystem::remove(Scratch.File("pelorix.ini"));
        if (c.Saved) std::ofstream(Scratch.File("pelorix.ini")) << "[ProgramSetting]\nChipClockKHz=" << c.Saved << "\n";
        Fake.TargetRunsAt(16'000);
        std::vector<std::string> command = c.Options;
        command.insert(command.end(), {"--verbose", "signature"});
        EXPECT_EQ(Run("FTDI FT232R A12345", command), 0);
        const std::string err = Err.str();
        EXPECT_NE(err.find(c.Says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// The adapter is timed at its first open in the program: a later command, here at another chip
// clock, tells the rate it derived from that timing and the value the timing was made at.
TEST_F(CliFtdiTest, VerboseTellsARateDerivedFromTheAdaptersFirstTiming) {
    Fake.TargetRunsAt(16'000);
    ASSERT_EQ(Run("FTDI FT232R A12345", {"--verbose", "signature"}), 0);
    Err.str("");
    ASSERT_EQ(Run("FTDI FT232R A12345", {"--chip-clock", "16", "--verbose", "signature"}), 0);
    EXPECT_NE(Err.str().find("4219780 pin states a second at rate value 65934, from the adapter's timing at rate value 6250, "
                             "SCK at most 2109 kHz for a chip clock of 16 MHz"),
              std::string::npos)
        << Err.str();
}

// A chip whose fuses still select the factory clock, run with the crystal's: read at the 1 MHz
// rate after all, and the run says so (and stays a success).
TEST_F(CliFtdiTest, AChipOnTheFactoryClockIsReadAtItsRateAndTheRunSaysSo) {
    Fake.TargetRunsAt(1'000);
    EXPECT_EQ(Run("FTDI FT232R A12345", {"--chip-clock", "16", "--verbose", "signature"}), 0);
    EXPECT_EQ(Out.str(), "Signature OK\n");
    const std::string err = Err.str();
    EXPECT_EQ(err.rfind("pelorix-cli: The chip could not be read at the rate its chip clock setting allows, so the "
                        "command ran at the rate of a 1 MHz clock.\n",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("for a chip clock of 1 MHz"), std::string::npos) << err;
}

TEST_F(CliFtdiTest, TheAdaptersWordsAreTranslated) {
    std::filesystem::copy_file(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "language.jpn",
                               Scratch.File("language.jpn"));
    std::ofstream(Scratch.File("language.ini")) << "[Setting]\nLangFile=language.jpn\n";
    Fake.FailNextOpen(FtdiOpenStatus::NotPermitted);
    EXPECT_EQ(Run("FTDI FT232R A12345", {"signature"}), 2);
    // The Japanese of "You may not use the FTDI adapter." first, in place of the signature error.
    const std::string notPermitted =
        "FTDI\xE3\x82\xA2\xE3\x83\x80\xE3\x83\x97\xE3\x82\xBF\xE3\x82\x92\xE4\xBD\xBF\xE7\x94\xA8\xE3\x81\x99"
        "\xE3\x82\x8B\xE6\xA8\xA9\xE9\x99\x90\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
        "\xE3\x82\x93\xE3\x80\x82";
    const std::string err = Err.str();
    EXPECT_EQ(err.rfind("pelorix-cli: " + notPermitted, 0), 0u) << err;
    EXPECT_EQ(err.find("Signature Error"), std::string::npos) << err;
}

}  // namespace
