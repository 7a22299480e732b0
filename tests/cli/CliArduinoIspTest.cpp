// pelorix-cli with an Arduino as ISP on a tty (-c arduino-isp -P /dev/ttyACM0), in-process, since
// the executable would open a real one: the tty calls are a fake kernel whose tty is a modelled
// board running the sketch (tests/support/SketchTty), so the real tty byte stream runs under the
// Arduino's channel. Boards with and without auto-reset, the baud of -b, the sketch's version in
// --verbose, and every failure in words.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/CliMain.h"
#include "hexfile/HexFile.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "serial/SerialSyscalls.h"
#include "sim/ArduinoIspSketch.h"
#include "sim/ChipCatalogue.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SketchTty.h"

namespace {

constexpr const char* Tty = "/dev/ttyACM0";

class CliArduinoIspTest : public ::testing::Test {
public:  // the case tables arrange through the fixture
    void SetUp() override {
        OverrideExecutablePath(Scratch.File("pelorix-cli"));
        SetProgramClock(&Clock);
        Before = &ActiveSerialSyscalls();
        SetActiveSerialSyscalls(&Ttys);
    }
    void TearDown() override {
        SetActiveSerialSyscalls(Before);
        SetProgramClock(nullptr);
        OverrideExecutablePath({});
        EXPECT_EQ(Ttys.OpenCount(), 0) << "the port is let go";
        if (Board) {
            EXPECT_FALSE(Board->InProgrammingMode());
            EXPECT_FALSE(Board->Target().InProgrammingMode()) << "the chip runs";
            EXPECT_EQ(Board->Counters().ReceiveOverruns, 0u);
            EXPECT_EQ(Board->Counters().BufferOverruns, 0u);
        }
    }

    // A board running the sketch on the tty, its chip the device's; refusal: the errno of an open.
    ArduinoIspSketch& Plug(ArduinoBoardSetup setup = {}, int refusal = 0) {
        Board = std::make_unique<ArduinoIspSketch>(*FindCatalogueChip(Device), Clock, setup);
        Ttys.Attach(Tty, *Board, refusal);
        return *Board;
    }

    int Run(const std::vector<std::string>& command, const std::string& port = Tty) {
        Out.str("");
        Err.str("");
        std::vector<std::string> arguments{"--device-file", DeviceFile,
                                           "-c",           "arduino-isp",
                                           "-P",           port,
                                           "-d",           Device};
        arguments.insert(arguments.end(), command.begin(), command.end());
        CliEnvironment environment{CliOutput{Out, Err}, false, [] { return std::vector<std::string>{}; }};
        return RunCli(arguments, environment);
    }
    std::string CodeFile(std::size_t size) const {
        std::vector<std::uint8_t> image(size);
        for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 5 + 3);
        const std::string file = Scratch.File("code.hex").string();
        EXPECT_TRUE(WriteHexFile(file, image.data(), static_cast<int>(image.size())));
        return file;
    }

    std::string Device = "ATmega328P";
    std::string DeviceFile = std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini";
    ScratchDirectory Scratch;
    VirtualClock Clock;
    SketchTty Ttys;
    SerialSyscalls* Before = nullptr;
    std::unique_ptr<ArduinoIspSketch> Board;
    std::ostringstream Out;
    std::ostringstream Err;
};

// A board that DTR resets is waited for through its boot; one without auto-reset answers at
// once and is not made to wait the boot. Either programs and verifies the chip.
TEST_F(CliArduinoIspTest, ABoardWithOrWithoutAutoResetIsReachedAndProgrammed) {
    const std::string file = CodeFile(4096);
    for (const bool autoReset : {true, false}) {
        SCOPED_TRACE(autoReset ? "auto-reset" : "no auto-reset");
        ArduinoBoardSetup setup;
        setup.AutoReset = autoReset;
        ArduinoIspSketch& board = Plug(setup);
        const std::int64_t start = Clock.NowMicroseconds();
        ASSERT_EQ(Run({"signature"}), 0) << Err.str();
        const std::int64_t took = Clock.NowMicroseconds() - start;
        EXPECT_EQ(board.Counters().Resets, autoReset ? 1u : 0u);
        if (autoReset)
            EXPECT_GT(took, setup.BootMicros) << "the boot was waited out";
        else
            EXPECT_LT(took, setup.BootMicros / 4) << "no boot to wait for";

        ASSERT_EQ(Run({"program", file}), 0) << Err.str();
        EXPECT_EQ(Out.str(), "Program End (fuses left as they were)\n");
        for (std::size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(board.Target().Flash()[i], static_cast<std::uint8_t>(i * 5 + 3)) << i;
    }
}

// -b gives the rate of a sketch built with another; a sketch at another rate than the one asked
// for never answers in step, and the words say what to look at.
TEST_F(CliArduinoIspTest, TheBaudOfMinusBMeetsTheSketchsOwn) {
    ArduinoBoardSetup setup;
    setup.SketchBaud = 57600;
    Plug(setup);
    EXPECT_EQ(Run({"-b", "57600", "signature"}), 0) << Err.str();
    EXPECT_EQ(Run({"signature"}), 1);
    EXPECT_EQ(Err.str(), "pelorix-cli: Signature Error\n"
                         "pelorix-cli: The Arduino did not answer: there is no ArduinoISP sketch on it, or the sketch "
                         "was built for another baud rate, or the board was still starting after its reset.\n");
}

TEST_F(CliArduinoIspTest, VerboseTellsTheSketchsVersion) {
    Plug();
    ASSERT_EQ(Run({"--verbose", "signature"}), 0) << Err.str();
    EXPECT_NE(Err.str().find("pelorix-cli: ArduinoISP sketch 1.18 (hardware 2)\n"), std::string::npos) << Err.str();
}

TEST_F(CliArduinoIspTest, EachFailureIsSaidInWords) {
    const struct {
        const char* What;
        std::function<void(CliArduinoIspTest&)> Arrange;
        int Status;
        std::string Says;
    } cases[] = {
        {"no such port", [](CliArduinoIspTest&) {}, 2, "pelorix-cli: The port could not be opened: there is no such port.\n"},
        {"permission denied", [](CliArduinoIspTest& t) { t.Plug({}, EACCES); }, 2,
         "pelorix-cli: The port could not be opened: permission denied. Serial ports are open to the members of the "
         "group dialout: join it with \"sudo adduser $USER dialout\", then log out and in again.\n"},
        {"busy", [](CliArduinoIspTest& t) { t.Plug({}, EBUSY); }, 2,
         "pelorix-cli: The port could not be opened: another program is using it.\n"},
        {"no sketch",
         [](CliArduinoIspTest& t) {
             ArduinoBoardSetup setup;
             setup.SketchLoaded = false;
             t.Plug(setup);
         },
         1,
         "pelorix-cli: Signature Error\npelorix-cli: The Arduino did not answer: there is no ArduinoISP sketch on it, or "
         "the sketch was built for another baud rate, or the board was still starting after its reset.\n"},
        {"the chip does not answer", [](CliArduinoIspTest& t) { t.Plug().Target().FailProgrammingEnables(-1); }, 1,
         "pelorix-cli: Signature Error\npelorix-cli: The Arduino answers, but the chip does not: check the wires from "
         "the Arduino's pins 10 (RESET), 11 (MOSI), 12 (MISO) and 13 (SCK), or its ICSP header, to the chip, and the "
         "chip's power.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Ttys = SketchTty();
        Board.reset();
        c.Arrange(*this);
        EXPECT_EQ(Run({"signature"}), c.Status);
        EXPECT_EQ(Out.str(), "");
        EXPECT_EQ(Err.str(), c.Says);
    }
}

// The board's cable pulled out while the code memory is written: the run fails, and says so.
TEST_F(CliArduinoIspTest, ABoardUnpluggedDuringAProgramFailsTheRunInWords) {
    ArduinoIspSketch& board = Plug();
    const std::string file = CodeFile(8192);
    board.UnplugAfterBytes(5000);
    EXPECT_EQ(Run({"program", file}), 1);
    // LEAVE_PROGMODE never reached the sketch: a board that still has power holds the chip.
    EXPECT_EQ(Err.str(), "pelorix-cli: Write Error!\n"
                         "pelorix-cli: The line itself failed: the adapter was unplugged.\n"
                         "pelorix-cli: The Arduino did not take the release of reset: if it still has power, it may "
                         "hold the chip in reset. Press the Arduino's reset button, or unplug it, to release the "
                         "chip.\n");
}

// A user's Device.ini whose AT90S4433 fuse read answers in the third byte: the sketch answers the
// fourth only, so the fuses cannot be read through it, and nothing is sent to find out.
TEST_F(CliArduinoIspTest, AFuseFormAnsweredOutsideTheFourthByteIsNotSupportedWithThisProgrammer) {
    std::ifstream shipped(DeviceFile);
    std::stringstream text;
    text << shipped.rdbuf();
    std::string ini = text.str();
    const std::string form = "ReadFuseLow=0101 0000 xxxx xxxx xxxx xxxx xxoo oooo";
    const std::size_t at = ini.find(form);
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, form.size(), "ReadFuseLow=0101 0000 xxxx xxxx xxoo oooo xxxx xxxx");
    DeviceFile = Scratch.File("Device.ini").string();
    std::ofstream(DeviceFile) << ini;
    Device = "AT90S4433";
    ArduinoIspSketch& board = Plug();
    EXPECT_EQ(Run({"fuse", "read"}), 1);
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(Err.str(), "pelorix-cli: This device's fuses cannot be read: not supported with this programmer\n");
    EXPECT_EQ(board.Counters().Commands, 0u) << "nothing was sent";
}

}  // namespace
