// Every command on every shipped device through an FTDI adapter in synchronous bit-bang mode,
// in the classic sequence and with fast transfers: the FTDI line backend on a fake FTDI chip
// wired to the virtual chip. Afterwards the adapter is back in UART mode and released, the chip
// out of reset, no pin ever changed MOSI together with a rising SCK, and the chip saw every line
// operation in the order it needs and lost no instruction to a busy period. An adapter pulled
// out during a Program fails the command.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "CommandFixture.h"
#include "commands/OutcomeText.h"
#include "commands/ReadBack.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "isp/IspInstructions.h"
#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/SerialLine.h"
#include "tests/support/FakeFtdiBuses.h"
#include "tests/support/FakeFtdiChip.h"
#include "tests/support/ShippedDevices.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

class FtdiCommandsTest : public CommandTest {
public:
    // The device's chip behind an FTDI adapter, reached the classic way or with fast transfers;
    // the Simulator port stays unrouted.
    void UseAdapter(const std::string& device, bool fast = false) {
        SelectDevice(device);
        Host.Settings.FastTransfers = fast;
        Backend.reset();
        Fake = std::make_unique<FakeFtdiChip>(Chip(), &Clock);
        Buses = std::make_unique<FakeFtdiBuses>(std::initializer_list<FakeFtdiChip*>{Fake.get()});
        Backend = std::make_unique<FtdiLineBackend>(Buses->NewContext());
        SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
            return IsFtdiPortName(port) ? Backend.get() : nullptr;
        });
        Host.Port = Adapter;
    }

    void TearDown() override {
        SerialLine.Close();
        Backend.reset();
        CommandTest::TearDown();
    }

    // What every command leaves behind.
    void ExpectAdapterReleased() {
        EXPECT_FALSE(Fake->IsOpen());
        EXPECT_FALSE(Fake->LeftInBitBang);
        EXPECT_FALSE(Chip().IsOpen());
        EXPECT_EQ(Fake->Counters().CharactersSent, 0u);
        EXPECT_EQ(Fake->Counters().SetupViolations, 0u);
        EXPECT_EQ(Fake->Counters().StalledWrites, 0u);
        EXPECT_EQ(Chip().Counters().OrderViolations, 0u);
        EXPECT_EQ(Chip().Counters().LostWrites, 0u);
    }

    std::unique_ptr<FakeFtdiChip> Fake;
    std::unique_ptr<FakeFtdiBuses> Buses;
    std::unique_ptr<FtdiLineBackend> Backend;
};

// A shipped device and whether fast transfers are on.
using DeviceAndWay = std::tuple<std::string, bool>;

class FtdiEveryDeviceTest : public FtdiCommandsTest, public ::testing::WithParamInterface<DeviceAndWay> {};

// A little of each memory written, so that the write stays short, and each whole memory read
// through the adapter once: in the classic sequence every bit is a round trip of its own, and
// the shipped devices hold 2.5 MB of flash between them. Verify and the blank check find their
// difference early; the default Program below runs the full blank check and verify.
TEST_P(FtdiEveryDeviceTest, EveryCommandWorksThroughTheAdapter) {
    UseAdapter(std::get<0>(GetParam()), std::get<1>(GetParam()));
    const std::size_t codeBytes = std::min<std::size_t>(CodeBuffer.size(), 64);
    const std::size_t dataBytes = std::min<std::size_t>(DataBuffer.size(), 8);
    std::vector<std::uint8_t> pattern(codeBytes);
    FillPattern(pattern, 41);
    std::copy(pattern.begin(), pattern.end(), CodeBuffer.begin());
    pattern.resize(dataBytes);
    FillPattern(pattern, 42);
    std::copy(pattern.begin(), pattern.end(), DataBuffer.begin());
    const auto code = CodeBuffer;
    const auto data = DataBuffer;
    FillPattern(Chip().Flash(), 43);  // the erase has something to remove

    Host.Settings.BankCheck = false;
    Host.Settings.Verify = false;
    EXPECT_EQ(ProgramCommand(Host).Message, "Program End");
    EXPECT_EQ(Chip().Flash(), code);
    EXPECT_EQ(Chip().Eeprom(), data);
    ClearImages(0);
    EXPECT_TRUE(ReadCommand(Host).Succeeded);
    EXPECT_EQ(CodeBuffer, code);
    EXPECT_EQ(DataBuffer, data);
    CodeBuffer[codeBytes / 2] ^= 0x01;
    EXPECT_EQ(VerifyCommand(Host).Message, "Verify Error!");
    EXPECT_EQ(BlankCheckCommand(Host).Message, "Blank Check Error!");

    // Every fuse instruction in the device's own form, on a chip whose missing fuse bits read 1:
    // the low fuse's lowest bit that the chip has turned over, and the extended fuse written 05.
    Chip().SetUnusedFuseBitsReadOne(true);
    SelectFuseLayout("/nonexistent/FuseBits.ini", std::get<0>(GetParam()), DeviceParams.Signature);
    if (DeviceCanWriteFuse(DeviceParams, 0)) {
        const std::uint8_t compared = ComparedFuseBits(Host.Session(), 0);
        const auto before = ReadFuseChecked(Host, 0);
        ASSERT_TRUE(before);
        const auto fuse = static_cast<std::uint8_t>(*before ^ (compared & (~compared + 1)));
        std::uint8_t back = 0;
        EXPECT_EQ(WriteFuseChecked(Host, fuse, 0, &back), FuseWriteCheck::Written);
        EXPECT_NE(back, *before);
    }
    if (DeviceCanWriteFuse(DeviceParams, 2) && SelectedFuseLayout && SelectedFuseLayout->Fuse(2)) {
        EXPECT_EQ(WriteFuseChecked(Host, 0x05, 2), FuseWriteCheck::Written);
    }
    SelectedFuseLayout.reset();
    if (DeviceParams.WriteLockBit != 0) {
        EXPECT_TRUE(WriteLockBits(Host, 1));
        EXPECT_NE(Chip().LockBits() & 0x03, 0x03);
    }

    EXPECT_EQ(DeviceEraseCommand(Host).Message, "Device Erased");
    EXPECT_TRUE(AllErased(Chip().Flash()));
    ExpectAdapterReleased();
}

INSTANTIATE_TEST_SUITE_P(ShippedDevices, FtdiEveryDeviceTest,
                         ::testing::Combine(::testing::ValuesIn(ShippedDeviceNames()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<DeviceAndWay>& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_Fast" : "_Classic");
                         });

class FtdiEitherWayTest : public FtdiCommandsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtdiEitherWayTest, TheDefaultProgramChecksBlankAndVerifiesThroughTheAdapter) {
    UseAdapter("ATmega328P", GetParam());
    FillPattern(CodeBuffer, 61);
    FillPattern(DataBuffer, 62);
    FillPattern(Chip().Flash(), 63);
    EXPECT_EQ(ProgramCommand(Host).Message, "Program End");
    EXPECT_EQ(Chip().Flash(), CodeBuffer);
    EXPECT_EQ(Chip().Eeprom(), DataBuffer);
    ExpectAdapterReleased();
    // Fast, the pages and the reads go in batches (the benchmark counts about 1,700 round
    // trips); the classic sequence waits for a round trip at every bit (millions).
    if (GetParam())
        EXPECT_LT(Fake->Counters().RoundTrips(), 5'000u);
    else
        EXPECT_GT(Fake->Counters().RoundTrips(), 1'000'000u);
}

// Pulled out while the code memory is being written, a few pages in: the command fails, the
// pages before stay written, and nothing is left held or open.
TEST_P(FtdiEitherWayTest, AnAdapterPulledOutDuringTheWriteFailsTheCommand) {
    UseAdapter("ATmega8", GetParam());
    FillPattern(CodeBuffer, 51);
    const int pageSize = DeviceParams.CodePageSize;
    // The write's own label follows the blank check's: the second for the code memory. Eight
    // pages of loads are more than 8 x 64 x 32 x 2 bytes in either way, so the pull comes
    // before the ninth page; by then the classic run has written 2 pages, the fast one 7.
    int codeLabels = 0;
    Host.OnProgLbl = [&](const std::string& label) {
        if (label == Shown("CodeMemory") && ++codeLabels == 2) Fake->UnplugAfterBytes(8 * pageSize * 32 * 2);
    };
    const CommandOutcome outcome = ProgramCommand(Host);
    ASSERT_EQ(codeLabels, 2) << "the write was reached";
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(outcome.Message, "Write Error!");
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_FALSE(Host.InProgMode);
    ExpectAdapterReleased();
    const auto page = [&](const std::vector<std::uint8_t>& image, int n) {
        return std::vector<std::uint8_t>(image.begin() + n * pageSize, image.begin() + (n + 1) * pageSize);
    };
    EXPECT_EQ(page(Chip().Flash(), 0), page(CodeBuffer, 0)) << "the first page was written before the pull";
    EXPECT_TRUE(AllErased(page(Chip().Flash(), 8))) << "nothing was written after it";
}

// An adapter that does not take the release of reset at a close, or at the close of an open that
// failed: the command's words say the chip may be held, after its own message and what the line
// showed.
TEST_F(FtdiCommandsTest, AChipThatMayBeLeftInResetIsToldWithTheOutcome) {
    UseAdapter("ATmega328P", true);
    // The close after the signature: the flush that carries the release and the release's own
    // two transfers fail, then both switches to the UART.
    // A line that fails while it is being closed fails the read it closes.
    Fake->FailAtClose(3, 2);
    const CommandOutcome read = ReadCommand(Host);
    EXPECT_FALSE(read.Succeeded);
    EXPECT_TRUE(Fake->HoldsReset());
    EXPECT_TRUE(Host.ResetMayBeHeld);
    ASSERT_EQ(LinkNoteMessages(Host).size(), 1u);
    EXPECT_EQ(OutcomeText(Host, read), Shown("Signature Error") + "\n" + Shown(LinkNoteMessages(Host).at(0)));

    // The purge of the line's open fails, then every release and switch: the open fails.
    Host.ForgetLastCommand();
    int purges = 0;
    bool purgeFailed = false;
    Fake->FailCall = [&](FakeFtdiCall call) {
        if (call == FakeFtdiCall::Purge && ++purges == 2) return purgeFailed = true;
        return purgeFailed && (call == FakeFtdiCall::BitMode || call == FakeFtdiCall::Write);
    };
    const CommandOutcome verify = VerifyCommand(Host);
    Fake->FailCall = nullptr;
    EXPECT_FALSE(verify.Succeeded);
    EXPECT_TRUE(Fake->HoldsReset());
    const LinkDiagnosis expected{LinkTrouble::LineFailed, PortOpenFailure::None, FtdiOpenFailure::None, true};
    EXPECT_EQ(Host.LastLinkDiagnosis, expected);
    EXPECT_EQ(OutcomeText(Host, verify), Shown("Signature Error") + "\n" + Shown(DiagnosisMessage(expected)) + "\n" +
                                             Shown(LinkNoteMessages(Host).at(0)));
}

// The chip clock setting against the clock the chip really runs on. At a rate too fast for it
// the chip misses SCK; the signature read that starts the command then drops back to the factory
// clock's rate, once, and the command goes on at that rate and says so.
TEST_F(FtdiCommandsTest, AChipThatCannotBeReadAtItsSettingsRateIsReadOnceAtTheFactoryClocksRate) {
    const struct {
        const char* What;
        int SettingKHz;
        int ChipKHz;
        bool Answers;  // the chip answers at a rate its clock allows
        bool Succeeds;
        bool DropsBack;
    } cases[] = {
        {"a crystal as set", 16'000, 16'000, true, true, false},
        {"fuses still on the factory clock", 16'000, 1'000, true, true, true},
        {"the factory clock as set", 1'000, 1'000, true, true, false},
        {"a chip that never answers", 16'000, 16'000, false, false, true},
        {"a chip that never answers, factory clock set", 1'000, 1'000, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        UseAdapter("ATmega328P", true);
        Host.ForgetLastCommand();
        Host.Settings.ChipClockKHz = c.SettingKHz;
        Fake->TargetRunsAt(c.ChipKHz);
        if (!c.Answers) Chip().FailProgrammingEnables(-1);
        FillPattern(Chip().Flash(), 71);

        const CommandOutcome outcome = ReadCommand(Host);
        EXPECT_EQ(outcome.Succeeded, c.Succeeds);
        EXPECT_EQ(Host.AtFactoryClockRate, c.DropsBack);
        if (c.Succeeds) {
            EXPECT_EQ(CodeBuffer, Chip().Flash());
        }
        // The rest of the command ran at the rate it was read at.
        EXPECT_EQ(Backend->PinRate().ChipClockKHz, c.DropsBack ? 1'000 : c.SettingKHz);
        const std::vector<std::string> notes = LinkNoteMessages(Host);
        EXPECT_EQ(notes.size(), c.DropsBack ? 1u : 0u);
        if (c.DropsBack) {
            EXPECT_NE(OutcomeText(Host, outcome).find(Shown(notes.at(0))), std::string::npos);
        }
        // Not ExpectAdapterReleased: a chip that misses SCK counts every sample as out of order.
        EXPECT_FALSE(Fake->IsOpen());
        EXPECT_FALSE(Fake->HoldsReset());
        EXPECT_FALSE(Chip().IsOpen());
    }
}

// Dropping back happens once per command: a chip that answers at neither rate is asked at the
// factory clock's rate as often as a command set for that clock asks it, and no more.
TEST_F(FtdiCommandsTest, TheDropBackHappensOnce) {
    std::uint64_t opens[2] = {};
    for (const int settingKHz : {1'000, 16'000}) {
        UseAdapter("ATmega328P", true);
        Host.ForgetLastCommand();
        Host.Settings.ChipClockKHz = settingKHz;
        Chip().FailProgrammingEnables(-1);
        Chip().ResetCounters();
        EXPECT_FALSE(ReadCommand(Host).Succeeded);
        opens[settingKHz == 16'000] = Chip().Counters().Opens;
    }
    ASSERT_GT(opens[0], 0u);
    EXPECT_EQ(opens[1], 2 * opens[0]) << "the setting's rate, then the factory clock's, once";
}

INSTANTIATE_TEST_SUITE_P(BothWays, FtdiEitherWayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fast" : "Classic"; });

// Every reading of the adapter's rate rule, on every chip type the port list offers, for chips on
// the factory clock and on crystals either side of 12 MHz: the Program and a Verify go through
// at the rate chosen for the chip clock, with the chip on that clock (a rate too fast for it
// and it misses SCK), at values libftdi takes, and no slower than the chip type's divisors make
// necessary.
struct RateCase {
    const char* ChipType;
    std::uint16_t Release;
    double FastestUartRate;  // the chip's 3 or 12 MBaud
    BitBangClockReading Reading;
    double StatesPerUartBaud;
    int ChipClockKHz;
};

std::vector<RateCase> RateCases() {
    const struct {
        const char* Name;
        std::uint16_t Release;
        double Fastest;
    } types[] = {{"FT232R", 0x0600, 3e6},   {"FTX", 0x1000, 3e6},     {"FT2232D", 0x0500, 3e6},
                 {"FT2232H", 0x0700, 12e6}, {"FT4232H", 0x0800, 12e6}, {"FT232H", 0x0900, 12e6}};
    const std::pair<BitBangClockReading, double> readings[] = {{BitBangClockReading::SixtyFourTimes, 16},
                                                               {BitBangClockReading::SixteenTimes, 4},
                                                               {BitBangClockReading::OneToOne, 0.25}};
    std::vector<RateCase> cases;
    for (const auto& type : types)
        for (const auto& [reading, states] : readings)
            for (const int clockKHz : {1'000, 8'000, 16'000, 20'000})
                cases.push_back({type.Name, type.Release, type.Fastest, reading, states, clockKHz});
    return cases;
}

class FtdiRateTableTest : public FtdiCommandsTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FtdiRateTableTest, ProgramsAndVerifiesWithEverySckPhaseLongEnoughForTheChip) {
    const RateCase& c = GetParam();
    UseAdapter("ATtiny13", true);
    Fake->Devices = {FakeFtdiChip::OfRelease(c.Release, "S1", "2")};
    Fake->FollowReading(c.Reading);
    Fake->TargetRunsAt(c.ChipClockKHz);
    Host.Port = FtdiAdapterPortNames(*Buses->NewContext()).at(0);
    Host.Settings.ChipClockKHz = c.ChipClockKHz;
    FillPattern(CodeBuffer, 81);
    FillPattern(DataBuffer, 82);
    FillPattern(Chip().Flash(), 83);

    EXPECT_EQ(ProgramCommand(Host).Message, "Program End");
    EXPECT_EQ(Chip().Flash(), CodeBuffer);
    EXPECT_EQ(Chip().Eeprom(), DataBuffer);
    EXPECT_EQ(VerifyCommand(Host).Message, "Verify OK");
    EXPECT_FALSE(Host.AtFactoryClockRate) << "read at the rate of its own clock";
    ExpectAdapterReleased();
    EXPECT_EQ(Fake->Counters().RefusedRates, 0u) << "only values libftdi takes are asked for";

    const double rate = Fake->BytesPerSecond();
    const double limit = c.ChipClockKHz * 1000.0 / (c.ChipClockKHz >= 12'000 ? 3 : 2);
    EXPECT_LT(rate, limit) << "each SCK phase longer than the chip's clock needs";
    EXPECT_EQ(Backend->PinRate().ChipClockKHz, c.ChipClockKHz);
    // Not needlessly slow: three quarters of the limit, or all the chip can give.
    EXPECT_GE(rate, std::min(limit * 3 / 4, c.FastestUartRate * c.StatesPerUartBaud));
}

INSTANTIATE_TEST_SUITE_P(EveryReadingClockAndChipType, FtdiRateTableTest, ::testing::ValuesIn(RateCases()),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             const RateCase& c = info.param;
                             const char* reading = c.Reading == BitBangClockReading::SixtyFourTimes ? "64x"
                                                   : c.Reading == BitBangClockReading::SixteenTimes ? "16x"
                                                                                                    : "1x";
                             return std::string(c.ChipType) + "_" + reading + "_" +
                                    std::to_string(c.ChipClockKHz / 1000) + "MHz";
                         });

}  // namespace
