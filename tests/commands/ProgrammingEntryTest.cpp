// Entering programming mode against a chip that keeps the data sheets' rules strictly, on every
// shipped device, through the tty (the virtual chip as the line backend) and through the fake
// FTDI adapter, in the classic sequence and with fast transfers: the chip takes no bit for 20 ms
// after reset, its frame is a few bits off when the port opens, or the adapter loses its output
// byte at the change to bit-bang mode. Each time the chip must answer in the first attempt and
// be left out of reset with the port closed.
#include <memory>
#include <string>
#include <tuple>

#include "CommandFixture.h"
#include "device/DeviceParams.h"
#include "isp/IspInstructions.h"
#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/SerialLine.h"
#include "tests/support/FakeFtdiBuses.h"
#include "tests/support/FakeFtdiChip.h"
#include "tests/support/ShippedDevices.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

enum class Line { Tty, Ftdi };

struct EntryCase {
    const char* Name;
    Line Through;
    bool EnableDelay;    // the chip takes no bit for 20 ms after reset
    int OpenGlitchBits;  // the frame this many bits off at open
    bool LatchCleared;   // the FTDI output byte lost at the mode change
};

// The frame off at open with the enable delay on as well, the strictest chip. The cleared output
// byte raises SCK in the byte that asserts reset: a chip with the enable delay would ignore that
// edge, so that case runs without it.
const EntryCase Cases[] = {
    {"Tty_EnableDelay", Line::Tty, true, 0, false},
    {"Tty_Glitch1", Line::Tty, true, 1, false},
    {"Tty_Glitch2", Line::Tty, true, 2, false},
    {"Tty_Glitch3", Line::Tty, true, 3, false},
    {"Tty_Glitch4", Line::Tty, true, 4, false},
    {"Tty_Glitch5", Line::Tty, true, 5, false},
    {"Tty_Glitch6", Line::Tty, true, 6, false},
    {"Tty_Glitch7", Line::Tty, true, 7, false},
    {"Ftdi_EnableDelay", Line::Ftdi, true, 0, false},
    {"Ftdi_Glitch1", Line::Ftdi, true, 1, false},
    {"Ftdi_Glitch2", Line::Ftdi, true, 2, false},
    {"Ftdi_Glitch3", Line::Ftdi, true, 3, false},
    {"Ftdi_Glitch4", Line::Ftdi, true, 4, false},
    {"Ftdi_Glitch5", Line::Ftdi, true, 5, false},
    {"Ftdi_Glitch6", Line::Ftdi, true, 6, false},
    {"Ftdi_Glitch7", Line::Ftdi, true, 7, false},
    {"Ftdi_LatchCleared", Line::Ftdi, false, 0, true},
};

class ProgrammingEntryTest : public CommandTest,
                             public ::testing::WithParamInterface<std::tuple<std::string, bool, EntryCase>> {
public:
    void TearDown() override {
        SerialLine.Close();
        Backend.reset();
        CommandTest::TearDown();
    }

    std::unique_ptr<FakeFtdiChip> Fake;
    std::unique_ptr<FakeFtdiBuses> Buses;
    std::unique_ptr<FtdiLineBackend> Backend;
};

TEST_P(ProgrammingEntryTest, TheStrictChipAnswersInTheFirstAttempt) {
    const auto& [device, fast, c] = GetParam();
    SelectDevice(device);
    Host.Settings.FastTransfers = fast;
    VirtualTargetRules rules = DataSheetRules(c.OpenGlitchBits);
    if (!c.EnableDelay) rules.EnableDelayMicros = 0;
    Chip().SetRules(rules);
    if (c.Through == Line::Ftdi) {
        Fake = std::make_unique<FakeFtdiChip>(Chip(), &Clock);
        Fake->ClearLatchAtModeChange(c.LatchCleared);
        Buses = std::make_unique<FakeFtdiBuses>(std::initializer_list<FakeFtdiChip*>{Fake.get()});
        Backend = std::make_unique<FtdiLineBackend>(Buses->NewContext());
        SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
            return IsFtdiPortName(port) ? Backend.get() : nullptr;
        });
        Host.Port = Adapter;
    }

    ASSERT_TRUE(EnterProgramming(Host)) << "diagnosis " << static_cast<int>(Host.LastLinkDiagnosis.Trouble);
    EXPECT_TRUE(Chip().InProgrammingMode());
    EXPECT_EQ(Chip().Counters().Opens, 1u) << "programming mode only in a later attempt";
    // In step: the chip reads what it is asked for.
    EXPECT_TRUE(CheckSignature(Host, DeviceParams.Signature));
    LeaveProgramming(Host);
    EXPECT_FALSE(Chip().IsOpen()) << "the port is closed and the chip out of reset";
    EXPECT_FALSE(SerialLine.IsOpen());
    if (Fake) {
        EXPECT_FALSE(Fake->IsOpen());
        EXPECT_FALSE(Fake->LeftInBitBang);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ProgrammingEntryTest,
                         ::testing::Combine(::testing::ValuesIn(ShippedDeviceNames()), ::testing::Bool(),
                                            ::testing::ValuesIn(Cases)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_Fast_" : "_Classic_") +
                                    std::get<2>(info.param).Name;
                         });

}  // namespace
