// The read command's files when the chip read does not run to its end, and the end of a run
// whose output cannot be written, in-process: the virtual chip's faults are not reachable
// through the executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <streambuf>

#include "cli/ChipCommands.h"
#include "cli/CliHost.h"
#include "cli/CliOutput.h"
#include "cli/ExitStatus.h"
#include "commands/Commands.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ProgramWideSession.h"
#include "tests/support/ScratchDirectory.h"

namespace {

class CliReadFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramClock(&Clock);
        SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
            return port == "Simulator" ? Target.get() : nullptr;
        });
        DeviceParams = LoadDeviceSection(IniFile(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini"), "ATtiny13");
        AllocateImages();
    }
    void TearDown() override {
        SerialLine.Close();
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
        ReleaseImages();
    }

    void NewChip() {
        Target = std::make_unique<VirtualTarget>(*FindCatalogueChip("ATtiny13"), Clock);
        for (std::size_t i = 0; i < Target->Flash().size(); ++i) Target->Flash()[i] = static_cast<std::uint8_t>(i);
    }

    CliHost Host(bool withEeprom) {
        ProgramSettings settings;
        settings.ReadVerifyEeprom = withEeprom;
        return CliHost(Session, "Simulator", settings, {}, [](const std::string& english) { return english; }, nullptr, nullptr);
    }

    VirtualClock Clock;
    ProgramWideSession Session;
    std::unique_ptr<VirtualTarget> Target;
    ScratchDirectory Scratch;
};

TEST_F(CliReadFailureTest, AFailedEepromReadSavesNeitherFile) {
    // How many line operations the signature check and the code read take, so that the line
    // can be made to fail within the EEPROM read that follows them.
    NewChip();
    CliHost measuring = Host(false);
    ASSERT_TRUE(ReadCommand(measuring).Succeeded);
    const std::uint64_t codeReadOperations = Target->Counters().LineOperations;

    NewChip();
    Target->FailLineAfter(codeReadOperations + 2000);
    const std::string code = (Scratch.Path() / "chip.hex").string();
    const std::string data = (Scratch.Path() / "chip.eep").string();
    CliArguments args;
    args.Command = CliCommand::Read;
    args.CodeFile = code;
    args.DataFile = data;
    std::ostringstream out, err;
    CliHost host = Host(true);

    EXPECT_EQ(ExitStatusFor(RunChipCommand(args, host, CliOutput{out, err})), ExitOperationFailed);
    EXPECT_EQ(err.str(), "pelorix-cli: Read Error\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(code));
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_FALSE(Target->IsOpen());
}

// A stream buffer that takes nothing, as a full disk does.
class RefusingBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CliOutputFinish, OutputThatDidNotArriveIsAFailure) {
    RefusingBuffer refusing;
    std::ostream full(&refusing);
    std::ostringstream err;
    const CliOutput output{full, err};
    EXPECT_EQ(ExitStatusFor(output.Succeed("Program End")), ExitSuccess);
    EXPECT_EQ(output.Finish(ExitSuccess), ExitUsageError);
    EXPECT_EQ(err.str(), "pelorix-cli: the output cannot be written to standard output\n");
    // A run that failed already keeps its own status.
    EXPECT_EQ(output.Finish(ExitOperationFailed), ExitOperationFailed);

    std::ostringstream fine;
    EXPECT_EQ((CliOutput{fine, err}.Finish(ExitSuccess)), ExitSuccess);
}

}  // namespace
