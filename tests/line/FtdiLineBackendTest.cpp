// The FTDI bit-bang backend on a fake FTDI chip wired to the virtual ATmega328P: the state the
// pins open and close in, the classic one-answer-per-bit sequence, the batching operations
// (a page of loads in one write, samples read back a byte behind), and the ways an adapter
// fails (unplugged, refusing bit-bang, short reads, not permitted or busy at open).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "chip/LinkDiagnosis.h"
#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";
using Instruction = std::array<std::uint8_t, 4>;

bool ResetHeld(std::uint8_t pins) { return (pins & FtdiLineBackend::TxdPin) == 0; }
bool SckHigh(std::uint8_t pins) { return (pins & FtdiLineBackend::RtsPin) == 0; }
bool MosiHigh(std::uint8_t pins) { return (pins & FtdiLineBackend::DtrPin) == 0; }

class FtdiLineBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramClock(&Clock);
        SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
            return IsFtdiPortName(port) ? &Backend : nullptr;
        });
    }
    void TearDown() override {
        CloseLink(SerialLine);
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
    }

    // Opens the link and enables programming with the classic sequence.
    void EnterProgramming() {
        ASSERT_TRUE(OpenLink(SerialLine, Adapter));
        std::array<std::uint8_t, 4> answer{};
        const Instruction enable{0xAC, 0x53, 0x00, 0x00};
        for (std::size_t k = 0; k < 4; ++k) answer[k] = TransferByte(SerialLine, enable[k]);
        ASSERT_EQ(answer[2], 0x53) << "no echo of Programming Enable";
    }

    // An instruction in the fast bit pattern: SCK rises alone, the answer's bits are sampled
    // only where wanted, and SCK falls together with the next MOSI bit.
    static void SendFast(const Instruction& bytes, bool sampleAnswer) {
        SerialLine.SetDtrRts((bytes[0] & 0x80) != 0, false);
        for (int bit = 0; bit < 32; ++bit) {
            SerialLine.SetRts(true);
            if (sampleAnswer && bit >= 24) SerialLine.QueueCtsSample();
            const int next = bit + 1;
            const bool nextBit = next < 32 && ((bytes[next / 8] >> (7 - next % 8)) & 1) != 0;
            SerialLine.SetDtrRts(nextBit, false);
        }
    }

    // The answer bytes out of eight samples each.
    static std::vector<std::uint8_t> Bytes(const std::vector<bool>& samples) {
        std::vector<std::uint8_t> bytes(samples.size() / 8);
        for (std::size_t k = 0; k < samples.size(); ++k)
            if (samples[k]) bytes[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
        return bytes;
    }

    VirtualClock Clock;
    VirtualTarget Chip{*FindCatalogueChip("ATmega328P"), Clock};
    FakeFtdiChip Fake{Chip, &Clock};
    FakeFtdiBuses Buses{&Fake};
    FtdiLineBackend Backend{Buses.NewContext()};
};

TEST_F(FtdiLineBackendTest, OpensInTheOpenLinkStateAndClosesBackToTheUart) {
    Fake.RecordStates = true;
    ASSERT_TRUE(OpenLink(SerialLine, Adapter));

    ASSERT_FALSE(Fake.States.empty());
    const std::uint8_t first = Fake.States.front();
    EXPECT_TRUE(ResetHeld(first));
    EXPECT_FALSE(SckHigh(first));
    EXPECT_FALSE(MosiHigh(first));
    EXPECT_EQ(Fake.States.size(), 1u) << "OpenLink's own line operations change nothing more";
    EXPECT_TRUE(Fake.InSyncBitBang());
    EXPECT_EQ(Fake.OutputMask(), FtdiLineBackend::OutputPins);
    EXPECT_EQ(Fake.LatencyTimer(), FtdiLineBackend::LatencyTimerMs);
    // Each pin state lasts a byte: SCK high and low at least 2 us each for a 1 MHz chip.
    EXPECT_EQ(Fake.BytesPerSecond(), TargetPinRate(FactoryChipClockKHz));
    EXPECT_LE(Fake.BytesPerSecond(), 500'000);

    CloseLink(SerialLine);
    ASSERT_TRUE(Fake.PinsBeforeUart.has_value());
    EXPECT_FALSE(ResetHeld(*Fake.PinsBeforeUart)) << "the program ends the reset itself";
    EXPECT_FALSE(Fake.InSyncBitBang());
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Fake.LeftInBitBang);
    EXPECT_FALSE(Chip.IsOpen());
    EXPECT_EQ(Fake.Counters().CharactersSent, 0u);
}

TEST_F(FtdiLineBackendTest, TheClassicSequenceTakesOneRoundTripPerAnswer) {
    EnterProgramming();
    const auto before = Fake.Counters();
    std::array<std::uint8_t, 3> signature{};
    for (std::uint8_t n = 0; n < 3; ++n) {
        const Instruction read{0x30, 0x00, n, 0x00};
        for (std::size_t k = 0; k < 4; ++k) signature[n] = TransferByte(SerialLine, read[k]);
    }
    EXPECT_FALSE(SerialLine.Failed());
    EXPECT_EQ(signature, (std::array<std::uint8_t, 3>{0x1E, 0x95, 0x0F}));
    EXPECT_EQ(Fake.Counters().Exchanges - before.Exchanges, 3u * 32u);
    EXPECT_EQ(Fake.Counters().SetupViolations, 0u);
}

TEST_F(FtdiLineBackendTest, TheFastPatternSendsAPageOfLoadsInOneWriteAndReadsItBackInAnother) {
    EnterProgramming();
    std::mt19937 random(7);
    std::vector<std::uint8_t> page(128);
    for (auto& byte : page) byte = static_cast<std::uint8_t>(random());

    const auto before = Fake.Counters();
    for (std::size_t address = 0; address < page.size(); ++address) {
        const auto word = static_cast<std::uint8_t>(address / 2);
        SendFast({static_cast<std::uint8_t>(address % 2 ? 0x48 : 0x40), 0x00, word, page[address]}, false);
    }
    SendFast({0x4C, 0x00, 0x40, 0x00}, false);  // write the page at word 0x40 (byte 0x80)
    SerialLine.Flush();
    EXPECT_EQ(Fake.Counters().Exchanges - before.Exchanges, 1u);
    Clock.SleepMs(5);

    for (std::size_t address = 0; address < page.size(); ++address) {
        const auto word = static_cast<std::uint8_t>(0x40 + address / 2);
        SendFast({static_cast<std::uint8_t>(address % 2 ? 0x28 : 0x20), 0x00, word, 0x00}, true);
    }
    std::vector<bool> samples;
    SerialLine.TakeSamples(samples);
    EXPECT_EQ(Fake.Counters().Exchanges - before.Exchanges, 2u);

    EXPECT_FALSE(SerialLine.Failed());
    EXPECT_EQ(Bytes(samples), page);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), Chip.Flash().begin() + 0x80));
    EXPECT_EQ(Fake.Counters().SetupViolations, 0u);
    EXPECT_EQ(Fake.Counters().StalledWrites, 0u);
}

TEST_F(FtdiLineBackendTest, AFullQueueGoesOutOnItsOwnAndEverySampleStillFindsItsByte) {
    std::mt19937 random(11);
    for (auto& byte : Chip.Flash()) byte = static_cast<std::uint8_t>(random());
    EnterProgramming();

    // 64 pin states an instruction: 1,100 reads overflow the queue once.
    constexpr int Reads = 1'100;
    const auto before = Fake.Counters();
    for (int address = 0; address < Reads; ++address)
        SendFast({static_cast<std::uint8_t>(address % 2 ? 0x28 : 0x20), static_cast<std::uint8_t>(address >> 9),
                  static_cast<std::uint8_t>(address >> 1), 0x00},
                 true);
    EXPECT_EQ(Fake.Counters().Exchanges - before.Exchanges, 1u) << "sent when the queue filled";
    std::vector<bool> samples;
    SerialLine.TakeSamples(samples);

    EXPECT_FALSE(SerialLine.Failed());
    EXPECT_EQ(Fake.Counters().Exchanges - before.Exchanges, 2u);
    EXPECT_EQ(Bytes(samples), std::vector<std::uint8_t>(Chip.Flash().begin(), Chip.Flash().begin() + Reads));
    EXPECT_EQ(Fake.Counters().StalledWrites, 0u);
}

TEST_F(FtdiLineBackendTest, SamplesReachEverySinkInOrderNoLaterThanTheNextGetCts) {
    EnterProgramming();
    ASSERT_TRUE(Backend.IsOpen());
    // Straight to the backend, with one sink per instruction.
    std::array<std::vector<bool>, 2> sinks;
    for (std::uint8_t n = 0; n < 2; ++n) {
        const Instruction read{0x30, 0x00, n, 0x00};
        Backend.SetDtrRts((read[0] & 0x80) != 0, false);
        for (int bit = 0; bit < 32; ++bit) {
            Backend.SetRts(true);
            if (bit >= 24) Backend.QueueCtsSample(sinks[n]);
            const int next = bit + 1;
            Backend.SetDtrRts(next < 32 && ((read[next / 8] >> (7 - next % 8)) & 1) != 0, false);
        }
    }
    EXPECT_TRUE(sinks[0].empty() && sinks[1].empty()) << "nothing was sent yet";
    bool cts = true;
    ASSERT_TRUE(Backend.GetCts(cts));
    EXPECT_EQ(Bytes(sinks[0]), std::vector<std::uint8_t>{0x1E});
    EXPECT_EQ(Bytes(sinks[1]), std::vector<std::uint8_t>{0x95});
}

TEST_F(FtdiLineBackendTest, RaisingSckWithANewMosiBitSetsMosiFirst) {
    ASSERT_TRUE(OpenLink(SerialLine, Adapter));
    Fake.RecordStates = true;
    SerialLine.SetDtrRts(true, true);   // MOSI and SCK up: two bytes, MOSI first
    SerialLine.SetDtrRts(false, false);  // both down: one byte
    SerialLine.Flush();

    ASSERT_EQ(Fake.States.size(), 3u);
    EXPECT_TRUE(MosiHigh(Fake.States[0]) && !SckHigh(Fake.States[0]));
    EXPECT_TRUE(MosiHigh(Fake.States[1]) && SckHigh(Fake.States[1]));
    EXPECT_TRUE(!MosiHigh(Fake.States[2]) && !SckHigh(Fake.States[2]));
    EXPECT_EQ(Fake.Counters().SetupViolations, 0u);
}

TEST_F(FtdiLineBackendTest, AnAdapterUnpluggedMidTransferFailsTheLineAndLetsTheChipGo) {
    EnterProgramming();
    Fake.UnplugAfterBytes(1'000);
    for (int address = 0; address < 100; ++address) SendFast({0x20, 0x00, static_cast<std::uint8_t>(address), 0x00}, true);
    std::vector<bool> samples;
    SerialLine.TakeSamples(samples);

    EXPECT_TRUE(SerialLine.Failed());
    EXPECT_TRUE(samples.empty()) << "no answer is made up after the failure";
    bool cts = false;
    EXPECT_FALSE(Backend.GetCts(cts));
    CloseLink(SerialLine);
    EXPECT_FALSE(Backend.IsOpen());
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Chip.IsOpen()) << "an unpowered adapter holds no reset";
    EXPECT_FALSE(SerialLine.ResetMayBeHeld()) << "an adapter gone from the bus is not blamed";

    EXPECT_FALSE(OpenLink(SerialLine, Adapter));
    EXPECT_EQ(Backend.LastFtdiOpenFailure(), FtdiOpenFailure::NotFound);
}

TEST_F(FtdiLineBackendTest, AShortReadFailsTheLineAndTheChipIsStillReleased) {
    EnterProgramming();
    Fake.ShortenNextRead(1);
    TransferByte(SerialLine, 0x30);
    EXPECT_TRUE(SerialLine.Failed());
    CloseLink(SerialLine);
    EXPECT_FALSE(Fake.IsOpen());
    EXPECT_FALSE(Fake.LeftInBitBang);
    ASSERT_TRUE(Fake.PinsBeforeUart.has_value());
    EXPECT_FALSE(ResetHeld(*Fake.PinsBeforeUart)) << "the release still went out";
    EXPECT_FALSE(Chip.IsOpen());
}

// Two USB calls failing around the close, the transfer that releases reset and the switch back
// to the UART: each is tried once more, and either one getting through lets the chip go. The
// line says the chip may be held exactly when the adapter still drives RESET low.
TEST_F(FtdiLineBackendTest, TheReleaseAndTheUartSwitchAreEachTriedTwiceAndTheLineSaysWhenBothFailed) {
    const struct {
        const char* What;
        int WriteFailures;  // the flush that carries the release, then the release's own two
        int ModeFailures;   // the switch to the UART and its retry
        bool Held;
    } cases[] = {
        {"the flush and the switch fail once each", 1, 1, false},
        {"the release's own transfer fails once too", 2, 1, false},
        {"every release fails, the switch's retry works", 3, 1, false},
        {"the release gets through, the switch never does", 0, 2, false},
        {"every release and both switches fail", 3, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EnterProgramming();
        int writes = 0, modes = 0;
        Fake.FailCall = [&](FakeFtdiCall call) {
            if (call == FakeFtdiCall::Write) return ++writes <= c.WriteFailures;
            if (call == FakeFtdiCall::BitMode) return ++modes <= c.ModeFailures;
            return false;
        };
        CloseLink(SerialLine);
        Fake.FailCall = nullptr;

        EXPECT_EQ(Fake.HoldsReset(), c.Held);
        EXPECT_EQ(SerialLine.ResetMayBeHeld(), c.Held);
        EXPECT_FALSE(Backend.IsOpen());
        EXPECT_FALSE(Fake.IsOpen());
        EXPECT_EQ(Fake.LeftInBitBang, c.ModeFailures == 2);
    }
}

// The purge of the line's own open fails after the adapter has come up holding reset: the line
// is closed at once, and the close still sends the release in a transfer of its own, so that a
// failing switch to the UART does not leave the chip held. When the release cannot go out
// either, the diagnosis of the failed open says the chip may be held.
TEST_F(FtdiLineBackendTest, APurgeThatFailsAtOpenStillReleasesTheChipOrSaysItMayBeHeld) {
    for (const bool writesFailToo : {false, true}) {
        SCOPED_TRACE(writesFailToo ? "the release's transfers fail too" : "only the switch to the UART fails");
        int purges = 0;
        bool purgeFailed = false;
        Fake.FailCall = [&](FakeFtdiCall call) {
            // The adapter's set-up purges first, the line's open next.
            if (call == FakeFtdiCall::Purge && ++purges == 2) return purgeFailed = true;
            return purgeFailed && (call == FakeFtdiCall::BitMode || (writesFailToo && call == FakeFtdiCall::Write));
        };
        EXPECT_FALSE(OpenLink(SerialLine, Adapter));
        Fake.FailCall = nullptr;
        ASSERT_TRUE(purgeFailed);

        EXPECT_FALSE(Fake.IsOpen());
        EXPECT_TRUE(Fake.LeftInBitBang);
        EXPECT_EQ(Fake.HoldsReset(), writesFailToo);
        EXPECT_EQ(DiagnoseOpenLinkFailure(SerialLine),
                  (LinkDiagnosis{LinkTrouble::LineFailed, PortOpenFailure::None, FtdiOpenFailure::None, writesFailToo}));
    }
}

// A chip that takes the mode request and stays a UART does not bit-bang; a request that fails
// (every chip listed has the mode) is trouble on the USB, as is an adapter pulled out then.
TEST_F(FtdiLineBackendTest, AnAdapterWithoutSynchronousBitBangDoesNotOpen) {
    for (const bool takesTheRequest : {false, true}) {
        SCOPED_TRACE(takesTheRequest ? "takes the mode request, stays a UART" : "refuses the mode request");
        Fake.RefuseBitBang(!takesTheRequest);
        Fake.IgnoreBitBang(takesTheRequest);
        EXPECT_FALSE(OpenLink(SerialLine, Adapter));
        EXPECT_EQ(Backend.LastFtdiOpenFailure(), takesTheRequest ? FtdiOpenFailure::NoBitBang : FtdiOpenFailure::UsbError);
        EXPECT_FALSE(Backend.IsOpen());
        EXPECT_FALSE(Fake.IsOpen());
        EXPECT_FALSE(Fake.LeftInBitBang);
    }
}

TEST_F(FtdiLineBackendTest, AFailedOpenNamesItsCause) {
    const struct {
        FtdiOpenStatus Status;
        FtdiOpenFailure Failure;
        PortOpenFailure Shared;
    } cases[] = {
        {FtdiOpenStatus::Gone, FtdiOpenFailure::NotFound, PortOpenFailure::NoSuchPort},
        {FtdiOpenStatus::NotPermitted, FtdiOpenFailure::NotPermitted, PortOpenFailure::PermissionDenied},
        {FtdiOpenStatus::Busy, FtdiOpenFailure::Busy, PortOpenFailure::InUse},
        {FtdiOpenStatus::Failed, FtdiOpenFailure::UsbError, PortOpenFailure::Other},
    };
    // The diagnosis carries both reasons, so that the message can say what to do.
    for (const auto& c : cases) {
        Fake.FailNextOpen(c.Status);
        EXPECT_FALSE(OpenLink(SerialLine, Adapter));
        EXPECT_EQ(Backend.LastFtdiOpenFailure(), c.Failure);
        EXPECT_EQ(DiagnoseOpenLinkFailure(SerialLine), (LinkDiagnosis{LinkTrouble::PortNotOpened, c.Shared, c.Failure}));
    }
    EXPECT_FALSE(OpenLink(SerialLine, "FTDI FT232R B99999"));
    EXPECT_EQ(DiagnoseOpenLinkFailure(SerialLine),
              (LinkDiagnosis{LinkTrouble::PortNotOpened, PortOpenFailure::NoSuchPort, FtdiOpenFailure::NotFound}));

    EXPECT_TRUE(OpenLink(SerialLine, "ftdi ft232r a12345")) << "names match without regard to case";
    EXPECT_EQ(Backend.LastFtdiOpenFailure(), FtdiOpenFailure::None);
}

}  // namespace
