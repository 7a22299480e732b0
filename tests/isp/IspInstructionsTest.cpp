// The instruction layer against the fake SPI slave: the bytes of every instruction, the
// programming-mode retries in virtual time, the three ways of waiting, and line failures.
#include <gtest/gtest.h>

#include <functional>

#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

using Bytes = std::vector<Instruction>;

class IspTest : public LinkTest {
protected:
    // When each attempt opened the port.
    std::vector<std::int64_t> AttemptStarts() const {
        std::vector<std::int64_t> starts;
        for (const auto& e : Line.Events)
            if (e.What == LineEvent::Open) starts.push_back(e.Micros);
        return starts;
    }
};

// A silent chip on a line whose operations take no time: a send, then a RESET pulse and its
// 20 ms, until 2 s have passed.
constexpr int SendsPerSilentAttempt = 2000 / 20 + 1;

// ---- the bytes of each instruction ---------------------------------------------------------

struct BytesCase {
    const char* What;
    std::function<void()> Arrange;  // device changes
    std::function<void(ProgrammerHost&)> Run;
    Bytes Expected;  // instructions other than programming enable
};

class InstructionBytes : public IspTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(InstructionBytes, SendsTheseInstructions) {
    const auto& c = GetParam();
    c.Arrange();
    Host.InProgMode = true;  // single-byte operations expect the caller to hold programming mode
    ASSERT_TRUE(OpenLink(SerialLine, Host.Port));
    c.Run(Host);
    EXPECT_EQ(Line.Commands(), c.Expected);
}

void None() {}

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.What; }

const BytesCase Cases[] = {
    {"read code, odd address: high byte of the word", None,
     [](ProgrammerHost& h) { ReadCodeByte(h, 0x0123); }, {{0x28, 0x00, 0x91, 0xFF}}},
    {"read code, even address", None, [](ProgrammerHost& h) { ReadCodeByte(h, 0x0246); },
     {{0x20, 0x01, 0x23, 0xFF}}},
    {"read code on 16 KiB: extended address first", [] { DeviceParams.CodeMemory = 16384; },
     [](ProgrammerHost& h) { ReadCodeByte(h, 2); }, {{0x4D, 0x00, 0x00, 0x00}, {0x20, 0x00, 0x01, 0xFF}}},
    {"read code on 8 KiB: extended address first", [] { DeviceParams.CodeMemory = 8192; },
     [](ProgrammerHost& h) { ReadCodeByte(h, 1); }, {{0x4D, 0x00, 0x00, 0x00}, {0x28, 0x00, 0x00, 0xFF}}},
    {"read code on 256 KiB, upper bank", [] { DeviceParams.CodeMemory = 262144; },
     [](ProgrammerHost& h) { ReadCodeByte(h, 0x3FFFF); },
     {{0x4D, 0x00, 0x01, 0x00}, {0x28, 0xFF, 0xFF, 0xFF}}},
    {"read code, ExtAdress 0 still sent", [] { DeviceParams.CodeMemory = 8192; DeviceParams.ExtAdress = 0; },
     [](ProgrammerHost& h) { ReadCodeByte(h, 0); }, {{0x00, 0x00, 0x00, 0x00}, {0x20, 0x00, 0x00, 0xFF}}},
    {"read code, no read instruction", [] { DeviceParams.ReadProgram = 0; },
     [](ProgrammerHost& h) { EXPECT_EQ(ReadCodeByte(h, 4), 0); }, {}},
    {"write code, byte mode", None, [](ProgrammerHost& h) { WriteCodeByte(h, 0x0047, 0x5A); },
     {{0x48, 0x00, 0x23, 0x5A}}},
    {"write code, page mode: word within the page",
     [] { DeviceParams.CodePageSize = 64; },
     [](ProgrammerHost& h) { WriteCodeByte(h, 0x0047, 0x5A); }, {{0x48, 0x00, 0x03, 0x5A}}},
    {"write code, page size but no page instruction: byte mode",
     [] { DeviceParams.CodePageSize = 64; DeviceParams.WriteProgramPage = 0; },
     [](ProgrammerHost& h) { WriteCodeByte(h, 0x0047, 0x5A); }, {{0x48, 0x00, 0x23, 0x5A}}},
    {"write code, page mode on 256 KiB: extended address of the full word address",
     [] { DeviceParams.CodeMemory = 262144; DeviceParams.CodePageSize = 256; },
     [](ProgrammerHost& h) { WriteCodeByte(h, 0x20106, 0x11); },
     {{0x4D, 0x00, 0x01, 0x00}, {0x40, 0x00, 0x03, 0x11}}},
    {"write code, no write instruction", [] { DeviceParams.WriteProgram = 0; },
     [](ProgrammerHost& h) { WriteCodeByte(h, 3, 0x00); }, {}},
    {"read EEPROM", None, [](ProgrammerHost& h) { ReadDataByte(h, 0x01A5); }, {{0xA0, 0x01, 0xA5, 0xFF}}},
    {"read EEPROM, no read instruction", [] { DeviceParams.ReadEEPROM = 0; },
     [](ProgrammerHost& h) { EXPECT_EQ(ReadDataByte(h, 1), 0); }, {}},
    {"write EEPROM, byte mode: the device's Write EEPROM opcode", None,
     [](ProgrammerHost& h) { WriteDataByte(h, 0x0112, 0x34); }, {{0xC0, 0x01, 0x12, 0x34}}},
    {"write EEPROM, page size but no page instruction: byte mode",
     [] { DeviceParams.DataPageSize = 4; DeviceParams.WriteEEPROMPage = 0; },
     [](ProgrammerHost& h) { WriteDataByte(h, 0x0B, 0x34); }, {{0xC0, 0x00, 0x0B, 0x34}}},
    {"write EEPROM, page mode: load page with the offset", [] { DeviceParams.DataPageSize = 4; },
     [](ProgrammerHost& h) { WriteDataByte(h, 0x0B, 0x34); }, {{0xC1, 0x00, 0x03, 0x34}}},
    {"write EEPROM, no write instruction", [] { DeviceParams.WriteEEPROM = 0; },
     [](ProgrammerHost& h) { WriteDataByte(h, 1, 2); }, {}},
    {"read low fuse", None, [](ProgrammerHost& h) { ReadFuse(h, 0); }, {{0x50, 0x00, 0x00, 0x00}}},
    {"read high fuse", None, [](ProgrammerHost& h) { ReadFuse(h, 1); }, {{0x58, 0x08, 0x00, 0x00}}},
    {"read extended fuse", None, [](ProgrammerHost& h) { ReadFuse(h, 2); }, {{0x50, 0x08, 0x00, 0x00}}},
    {"read fuse 3", None, [](ProgrammerHost& h) { EXPECT_EQ(ReadFuse(h, 3), 0xFF); }, {}},
    {"write low fuse", None, [](ProgrammerHost& h) { WriteFuse(h, 0xE2, 0); }, {{0xAC, 0xA0, 0x00, 0xE2}}},
    {"write high fuse 0xFF: SPIEN kept", None, [](ProgrammerHost& h) { WriteFuse(h, 0xFF, 1); },
     {{0xAC, 0xA8, 0x00, 0xDF}}},
    {"write high fuse 0x00: bit 0 set", None, [](ProgrammerHost& h) { WriteFuse(h, 0x00, 1); },
     {{0xAC, 0xA8, 0x00, 0x01}}},
    {"write extended fuse", None, [](ProgrammerHost& h) { WriteFuse(h, 0xFD, 2); }, {{0xAC, 0xA4, 0x00, 0xFD}}},
    {"write fuse -1", None, [](ProgrammerHost& h) { EXPECT_FALSE(WriteFuse(h, 0, -1)); }, {}},
    {"poll", [] { DeviceParams.Polling = 0xF0; }, [](ProgrammerHost& h) { WaitReady(h, 0, -1, -1); },
     {{0xF0, 0x00, 0x00, 0x00}}},
};

INSTANTIATE_TEST_SUITE_P(Link, InstructionBytes, ::testing::ValuesIn(Cases));

// Operations that bring programming mode up themselves.
struct OwnCase {
    const char* What;
    std::function<void()> Arrange;
    std::function<bool(ProgrammerHost&)> Run;
    bool Result;
    Bytes Expected;
};

std::uint8_t SignatureAnswer(const Instruction& i) {
    const std::uint8_t sig[3] = {0x1E, 0x90, 0x01};
    return i[0] == 0x30 && i[2] < 3 ? sig[i[2]] : 0x00;
}

void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.What; }

class OwningOperations : public IspTest, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(OwningOperations, EnterSendLeave) {
    const auto& c = GetParam();
    c.Arrange();
    Line.Answer = SignatureAnswer;
    EXPECT_EQ(c.Run(Host), c.Result);
    EXPECT_EQ(Line.Commands(), c.Expected);
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_FALSE(Host.InProgMode);
    EXPECT_TRUE(Host.IsEnabled);
    // Nothing that never needed the port opened it.
    if (c.Expected.empty()) {
        EXPECT_TRUE(Line.OpenedNames.empty()) << c.What;
    }
}

const OwnCase OwnCases[] = {
    {"erase", None, [](ProgrammerHost& h) { return EraseChip(h); }, true, {{0xAC, 0x80, 0x00, 0x00}}},
    {"erase, no erase instruction", [] { DeviceParams.ChipErase = 0; },
     [](ProgrammerHost& h) { return EraseChip(h); }, false, {}},
    {"lock level 0, default style", None, [](ProgrammerHost& h) { return WriteLockBits(h, 0); }, true,
     {{0xAC, 0xFF, 0x00, 0x00}}},
    {"lock level 1, default style", None, [](ProgrammerHost& h) { return WriteLockBits(h, 1); }, true,
     {{0xAC, 0xFD, 0x00, 0x00}}},
    {"lock level 2, default style", None, [](ProgrammerHost& h) { return WriteLockBits(h, 2); }, true,
     {{0xAC, 0xF9, 0x00, 0x00}}},
    {"lock level 0, fourth-byte style", [] { DeviceParams.WriteLockBit = 0xE0AC; },
     [](ProgrammerHost& h) { return WriteLockBits(h, 0); }, true, {{0xAC, 0xE0, 0x00, 0xFF}}},
    {"lock level 1, fourth-byte style", [] { DeviceParams.WriteLockBit = 0xE0AC; },
     [](ProgrammerHost& h) { return WriteLockBits(h, 1); }, true, {{0xAC, 0xE0, 0x00, 0xFE}}},
    {"lock level 2, fourth-byte style", [] { DeviceParams.WriteLockBit = 0xE0AC; },
     [](ProgrammerHost& h) { return WriteLockBits(h, 2); }, true, {{0xAC, 0xE0, 0x00, 0xFC}}},
    {"lock, four given bytes", [] { DeviceParams.WriteLockBit = 0x04030258; },
     [](ProgrammerHost& h) { return WriteLockBits(h, 1); }, true, {{0x58, 0x06, 0x03, 0x04}}},
    {"lock level 3: no lock value", None, [](ProgrammerHost& h) { return WriteLockBits(h, 3); }, false, {}},
    {"lock level -1", None, [](ProgrammerHost& h) { return WriteLockBits(h, -1); }, false, {}},
    {"lock, no lock instruction", [] { DeviceParams.WriteLockBit = 0; },
     [](ProgrammerHost& h) { return WriteLockBits(h, 2); }, false, {}},
    {"signature", None, [](ProgrammerHost& h) { return CheckSignature(h, 0x01901E); }, true,
     {{0x30, 0x00, 0x00, 0xFF}, {0x30, 0x00, 0x01, 0xFF}, {0x30, 0x00, 0x02, 0xFF}}},
    {"signature of another chip", None, [](ProgrammerHost& h) { return CheckSignature(h, 0x07931E); },
     false, {{0x30, 0x00, 0x00, 0xFF}, {0x30, 0x00, 0x01, 0xFF}, {0x30, 0x00, 0x02, 0xFF}}},
    {"signature, byte 3 of the expected value not 0", None,
     [](ProgrammerHost& h) { return CheckSignature(h, 0x0101901E); }, false,
     {{0x30, 0x00, 0x00, 0xFF}, {0x30, 0x00, 0x01, 0xFF}, {0x30, 0x00, 0x02, 0xFF}}},
    {"signature not checked", [] { DeviceParams.ReadSignature = 0; },
     [](ProgrammerHost& h) { return CheckSignature(h, 0x123456); }, true, {}},
    {"read fuse, entering itself", None, [](ProgrammerHost& h) { return ReadFuse(h, 1) == 0x00; }, true,
     {{0x58, 0x08, 0x00, 0x00}}},
    {"write fuse, entering itself", None, [](ProgrammerHost& h) { return WriteFuse(h, 0x12, 2); }, true,
     {{0xAC, 0xA4, 0x00, 0x12}}},
};

INSTANTIATE_TEST_SUITE_P(Link, OwningOperations, ::testing::ValuesIn(OwnCases));

TEST_F(IspTest, SignatureBytesComeBackInTheirPlaces) {
    Line.Answer = SignatureAnswer;
    EXPECT_TRUE(CheckSignature(Host, 0x01901E));
    EXPECT_FALSE(CheckSignature(Host, 0x011E90));
}

TEST_F(IspTest, FuseOperationsInsideProgrammingModeLeaveTheLinkOpen) {
    Line.Answer = [](const Instruction& i) -> std::uint8_t { return i[0] == 0x58 ? 0xD9 : 0x62; };
    ASSERT_TRUE(EnterProgramming(Host));
    EXPECT_EQ(ReadFuse(Host, 1), 0xD9);
    EXPECT_EQ(ReadFuse(Host, 0), 0x62);
    EXPECT_TRUE(WriteFuse(Host, 0x62, 0));
    EXPECT_TRUE(SerialLine.IsOpen());
    EXPECT_TRUE(Host.InProgMode);
    EXPECT_EQ(Line.OpenedNames.size(), 1u);
    LeaveProgramming(Host);
}

// ---- programming mode ------------------------------------------------------------------------

TEST_F(IspTest, EnteringSendsProgramEnableWithResetAssertedAndHoldsTheWindowDisabled) {
    Host.Port = "ttyUSB3";
    ASSERT_TRUE(EnterProgramming(Host));
    EXPECT_EQ(Line.OpenedNames, std::vector<std::string>{"ttyUSB3"});
    EXPECT_EQ(Line.Instructions, (Bytes{{0xAC, 0x53, 0x00, 0x00}}));
    EXPECT_TRUE(Host.InProgMode);
    EXPECT_FALSE(Host.IsEnabled);
    EXPECT_TRUE(SerialLine.IsOpen());
    LeaveProgramming(Host);
    EXPECT_FALSE(Host.InProgMode);
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_FALSE(SerialLine.IsOpen());
}

TEST_F(IspTest, ProgramEnableBytesComeFromTheDevice) {
    DeviceParams.ProgramEnable = 0x04030201;
    Line.EchoFromSend = 0;
    EXPECT_FALSE(EnterProgramming(Host));
    ASSERT_FALSE(Line.Instructions.empty());
    EXPECT_EQ(Line.Instructions[0], (Instruction{0x01, 0x02, 0x03, 0x04}));
}

TEST_F(IspTest, SilentTargetCostsFourAttemptsOfTwoSecondsWithResetReleasedBetween) {
    Line.EchoFromSend = 0;
    EXPECT_FALSE(EnterProgramming(Host));
    EXPECT_EQ(Line.OpenedNames.size(), 4u);
    EXPECT_EQ(Line.Instructions.size(), 4u * SendsPerSilentAttempt);
    EXPECT_FALSE(Host.InProgMode);
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_FALSE(SerialLine.IsOpen());
    // Reset released for 20 ms (virtual) before each new attempt asserts it again.
    std::int64_t releasedAt = -1;
    bool opened = false;
    int attempts = 0;
    for (const auto& e : Line.Events) {
        if (e.What == LineEvent::Open) opened = true;
        if (e.What != LineEvent::Break) continue;
        if (!e.Value) {
            releasedAt = e.Micros;
        } else if (opened) {
            if (releasedAt >= 0) {
                EXPECT_GE(e.Micros - releasedAt, 20'000);
            }
            opened = false;
            ++attempts;
        }
    }
    EXPECT_EQ(attempts, 4);
    // Disabled for each attempt, restored after each.
    EXPECT_EQ(Host.EnabledChanges, (std::vector<bool>{true, false, true, false, true, false, true,
                                                      false, true, true}));
}

TEST_F(IspTest, OnASlowLineEachAttemptEndsOnceTwoSecondsHavePassed) {
    Line.EchoFromSend = 0;
    Line.MicrosPerOp = 1000;  // 128 ms per instruction: 2 s pass long before 32 sends
    EXPECT_FALSE(EnterProgramming(Host));
    const auto starts = AttemptStarts();
    ASSERT_EQ(starts.size(), 4u);
    // The 2 s count from the first send, which follows the open, the RESET pulse and its 20 ms.
    constexpr std::int64_t FirstSendAfterOpen = 30'000;
    std::size_t next = 0;
    for (std::size_t a = 0; a < starts.size(); ++a) {
        const std::int64_t end = a + 1 < starts.size() ? starts[a + 1] : INT64_MAX;
        std::vector<std::int64_t> ends;
        for (; next < Line.InstructionEndMicros.size() && Line.InstructionEndMicros[next] < end; ++next)
            ends.push_back(Line.InstructionEndMicros[next] - starts[a]);
        ASSERT_GE(ends.size(), 2u) << a;
        EXPECT_LT(ends.size(), 32u) << a;
        EXPECT_GE(ends.back(), 2'000'000) << "gave up before 2 s, attempt " << a;
        EXPECT_LT(ends[ends.size() - 2], 2'000'000 + FirstSendAfterOpen) << "a send after 2 s, attempt " << a;
    }
}

// How a silent chip is resynced between two Programming Enable sends, in either transfer way:
// a RESET pulse with SCK and MOSI low and 20 ms before the next send, or, where Device.ini asks
// for it, an SCK pulse with reset held.
struct ResyncCase {
    const char* What;
    bool Fast;
    bool BySck;
};

void PrintTo(const ResyncCase& c, std::ostream* os) { *os << c.What; }

class ResyncRule : public IspTest, public ::testing::WithParamInterface<ResyncCase> {};

TEST_P(ResyncRule, BetweenSends) {
    const auto& c = GetParam();
    Host.Settings.FastTransfers = c.Fast;
    DeviceParams.ResyncBySck = c.BySck ? 1 : 0;
    Line.EchoFromSend = 0;
    const auto sentBefore = InstructionsSent(Host.Session());
    EXPECT_FALSE(EnterProgramming(Host));
    const auto sends = static_cast<long>(InstructionsSent(Host.Session()) - sentBefore);
    constexpr long Attempts = 4;

    bool dtr = false, rts = false, held = false;
    long resetsTaken = 0, risingEdges = 0;
    std::int64_t takenAt = -1;  // when reset was last taken, until the next rising SCK edge
    for (const auto& e : Line.Events) {
        switch (e.What) {
        case LineEvent::Open: dtr = rts = held = false; break;
        case LineEvent::Dtr: dtr = e.Value; break;
        case LineEvent::Break:
            if (e.Value && !held) {
                ++resetsTaken;
                EXPECT_FALSE(dtr || rts) << "reset taken with MOSI or SCK high";
                takenAt = e.Micros;
            }
            held = e.Value;
            break;
        case LineEvent::Rts:
            if (e.Value && !rts) {
                ++risingEdges;
                if (takenAt >= 0) {
                    EXPECT_GE(e.Micros - takenAt, 20'000) << "a bit clocked within 20 ms of reset";
                }
                takenAt = -1;
            }
            rts = e.Value;
            break;
        default: break;
        }
    }
    ASSERT_GT(sends, 2 * Attempts);
    // Each attempt: the reset of the open, the pulse that follows it, then one resync fewer
    // than it has sends.
    if (c.BySck) {
        EXPECT_EQ(resetsTaken, 2 * Attempts);
        EXPECT_EQ(risingEdges, 32 * sends + (sends - Attempts));
    } else {
        EXPECT_EQ(resetsTaken, 2 * Attempts + (sends - Attempts));
        EXPECT_EQ(risingEdges, 32 * sends);
    }
}

const ResyncCase ResyncCases[] = {
    {"classic, RESET pulse", false, false},
    {"classic, SCK pulse", false, true},
    {"fast, RESET pulse", true, false},
    {"fast, SCK pulse", true, true},
};

INSTANTIATE_TEST_SUITE_P(Link, ResyncRule, ::testing::ValuesIn(ResyncCases));

// Patience is measured in time: a line that costs nothing per operation still waits 2 s for a
// chip, so one that echoes only at its 40th send is reached in the first attempt, either way.
TEST_F(IspTest, AChipThatEchoesLateIsReachedInTheFirstAttempt) {
    for (bool fast : {false, true}) {
        FakeLine line;
        line.Time = &Clock;
        line.EchoFromSend = 40;
        SerialLine.SetBackendResolver([&line](const std::string&) { return &line; });
        Host.Settings.FastTransfers = fast;
        ASSERT_TRUE(EnterProgramming(Host)) << fast;
        EXPECT_EQ(line.OpenedNames.size(), 1u) << fast;
        EXPECT_EQ(line.Instructions.size(), 40u) << fast;
        LeaveProgramming(Host);
    }
}

TEST_F(IspTest, ALaterAttemptSucceedsAndKeepsTheWindowDisabled) {
    Line.EchoFromSend = 2 * SendsPerSilentAttempt + 5;  // the third attempt's fifth send
    ASSERT_TRUE(EnterProgramming(Host));
    EXPECT_EQ(Line.OpenedNames.size(), 3u);
    EXPECT_EQ(Line.Instructions.size(), 2u * SendsPerSilentAttempt + 5);
    EXPECT_TRUE(Host.InProgMode);
    EXPECT_FALSE(Host.IsEnabled);
    EXPECT_EQ(Host.EnabledChanges, (std::vector<bool>{true, false, true, false, true, false}));
    LeaveProgramming(Host);
    EXPECT_TRUE(Host.IsEnabled);
}

TEST_F(IspTest, UnopenablePortEndsAtOnce) {
    Line.RefuseOpen = true;
    EXPECT_FALSE(EnterProgramming(Host));
    EXPECT_EQ(Line.OpenedNames.size(), 1u);
    EXPECT_TRUE(Line.Instructions.empty());
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_FALSE(Host.InProgMode);
}

// A fuse access from a modal dialog: the main window was disabled before and stays so.
TEST_F(IspTest, LeavingRestoresTheEnabledStateFromBeforeEntering) {
    for (bool refuse : {false, true}) {
        Line.RefuseOpen = refuse;
        Host.IsEnabled = false;
        ReadFuse(Host, 0);
        EXPECT_FALSE(Host.IsEnabled) << refuse;
        Host.IsEnabled = true;
        WriteFuse(Host, 0xFF, 0);
        EXPECT_TRUE(Host.IsEnabled) << refuse;
    }
}

// ---- waiting ---------------------------------------------------------------------------------

struct WaitCase {
    const char* What;
    int Polling;
    int Kind, Address, Value;
    int BusyAnswers;  // answers that say "busy" (poll bit 0 set, or a read that differs)
    std::size_t Instructions;
    std::int64_t SleptMs;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.What; }

class WaitReadyWays : public IspTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitReadyWays, SendsAndPauses) {
    const auto& c = GetParam();
    DeviceParams.Polling = c.Polling;
    DeviceParams.wtFlash = 4;
    DeviceParams.wtEEPROM = 7;
    DeviceParams.wtErase = 9;
    int answers = 0;
    Line.Answer = [&](const Instruction&) -> std::uint8_t {
        const bool busy = answers++ < c.BusyAnswers;
        if (c.Polling != 0) return busy ? 0xFF : 0xFE;
        return busy ? static_cast<std::uint8_t>(c.Value ^ 0x80) : static_cast<std::uint8_t>(c.Value);
    };
    Host.InProgMode = true;
    ASSERT_TRUE(OpenLink(SerialLine, Host.Port));
    const auto slept = Clock.TotalSleptMs();
    WaitReady(Host, c.Kind, c.Address, c.Value);
    EXPECT_EQ(Line.Instructions.size(), c.Instructions);
    EXPECT_EQ(Clock.TotalSleptMs() - slept, c.SleptMs);
    if (c.Polling != 0) {
        for (const auto& i : Line.Instructions) EXPECT_EQ(i, (Instruction{0xF0, 0x00, 0x00, 0x00}));
    } else {
        for (const auto& i : Line.Instructions)
            EXPECT_EQ(i, (Instruction{0xA0, 0x00, static_cast<std::uint8_t>(c.Address), 0xFF}));
    }
}

const WaitCase WaitCases[] = {
    {"poll, ready at once", 0xF0, 0, -1, -1, 0, 1, 1},
    {"poll, ready at the 4th", 0xF0, 2, -1, -1, 3, 4, 4},
    {"poll, never ready: 51 polls", 0xF0, 1, 5, 0x42, 1000, 51, 51},
    {"poll whatever the kind", 0xF0, 7, -1, -1, 0, 1, 1},
    {"EEPROM data polling, matches at once", 0, 1, 5, 0x42, 0, 1, 1},
    {"EEPROM data polling, matches at the 10th", 0, 1, 5, 0x42, 9, 10, 10},
    {"EEPROM data polling, never: 101 reads", 0, 1, 5, 0x42, 1000, 101, 100},
    {"EEPROM value 0xFF: fixed wait", 0, 1, 5, 0xFF, 0, 0, 7},
    // What an AT90S chip reads while writing (auto-erase, then write): polling would stop at once.
    {"EEPROM value 0x80: fixed wait", 0, 1, 5, 0x80, 0, 0, 7},
    {"EEPROM value 0x7F: fixed wait", 0, 1, 5, 0x7F, 0, 0, 7},
    {"EEPROM value 0x00: fixed wait", 0, 1, 5, 0x00, 0, 0, 7},
    {"EEPROM value 0x01: polled", 0, 1, 5, 0x01, 2, 3, 3},
    {"EEPROM no address: fixed wait", 0, 1, -1, 0x42, 0, 0, 7},
    {"EEPROM no value: fixed wait", 0, 1, 5, -1, 0, 0, 7},
    {"code write: wtFlash", 0, 0, 5, 0x42, 0, 0, 4},
    {"erase: wtErase", 0, 2, -1, -1, 0, 0, 9},
    {"other kind: wtFlash", 0, 3, -1, -1, 0, 0, 4},
};

INSTANTIATE_TEST_SUITE_P(Link, WaitReadyWays, ::testing::ValuesIn(WaitCases));

TEST_F(IspTest, EraseWaitsWtEraseThenReleasesResetFor20Ms) {
    DeviceParams.wtErase = 11;
    ASSERT_TRUE(EraseChip(Host));
    // 20 ms before entering, 20 ms from the reset to Programming Enable, 11 ms erase, 20 ms
    // after leaving.
    EXPECT_EQ(Clock.TotalSleptMs(), 20 + 20 + 11 + 20);
}

// ---- a line that fails mid-operation ----------------------------------------------------------

struct FailCase {
    const char* What;
    std::function<bool(ProgrammerHost&)> Run;  // true when the operation reported failure
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.What; }

class LineFailure : public IspTest, public ::testing::WithParamInterface<FailCase> {};

// Fails the line at every operation of the whole run in turn: the operation reports failure,
// nothing more is sent, and the chip is out of reset with the port closed.
TEST_P(LineFailure, EndsTheOperationWithTheLinkClosed) {
    const auto& c = GetParam();
    long total = 0;
    {
        FakeLine probe;
        SerialLine.SetBackendResolver([&probe](const std::string&) { return &probe; });
        FakeHost host;
        c.Run(host);
        total = probe.Ops;
        LeaveProgramming(host);  // "enter" keeps the link open
    }
    ASSERT_GT(total, 0);
    for (long failAt = 0; failAt < total; failAt += 1 + total / 97) {
        FakeLine line;
        line.FailAfterOps = failAt;
        SerialLine.SetBackendResolver([&line](const std::string&) { return &line; });
        FakeHost host;
        EXPECT_TRUE(c.Run(host)) << c.What << ", failing after " << failAt << " operations";
        const bool stillOpen = SerialLine.IsOpen();
        LeaveProgramming(host);
        EXPECT_TRUE(line.OnlyResetReleaseAfterFailure())
            << "after the failed operation nothing but the release of reset";
        EXPECT_FALSE(line.IsOpen());
        EXPECT_FALSE(stillOpen) << c.What << ", failing after " << failAt;
        EXPECT_FALSE(host.InProgMode);
        EXPECT_TRUE(host.IsEnabled);
        EXPECT_EQ(line.OpenedNames.size(), 1u) << "no retry on a dead line";
    }
}

const FailCase FailCases[] = {
    {"enter", [](ProgrammerHost& h) { return !EnterProgramming(h); }},
    {"signature", [](ProgrammerHost& h) { return !CheckSignature(h, 0); }},
    {"erase", [](ProgrammerHost& h) { return !EraseChip(h); }},
    {"lock bits", [](ProgrammerHost& h) { return !WriteLockBits(h, 2); }},
    {"read fuse", [](ProgrammerHost& h) { return ReadFuse(h, 0) == 0xFF; }},
    {"write fuse", [](ProgrammerHost& h) { return !WriteFuse(h, 0x00, 1); }},
};

INSTANTIATE_TEST_SUITE_P(Link, LineFailure, ::testing::ValuesIn(FailCases));

TEST_F(IspTest, InstructionsAfterAFailureSendNothing) {
    Host.InProgMode = true;
    ASSERT_TRUE(OpenLink(SerialLine, Host.Port));
    Line.FailAfterOps = Line.Ops + 10;
    const auto sent = InstructionsSent(Host.Session());
    ReadCodeByte(Host, 0);
    EXPECT_TRUE(SerialLine.Failed());
    ReadCodeByte(Host, 0);
    WriteCodeByte(Host, 0, 0);
    WaitReady(Host, 1, 0, 0x12);
    EXPECT_EQ(InstructionsSent(Host.Session()) - sent, 1u);
    EXPECT_EQ(Line.Ops, Line.FailAfterOps + 1);
}

TEST_F(IspTest, EveryInstructionIs128LineOperations) {
    Host.InProgMode = true;
    ASSERT_TRUE(OpenLink(SerialLine, Host.Port));
    const auto before = SerialLine.LineOperations();
    SendInstruction(Host.Session(), 1, 2, 3, 4);
    EXPECT_EQ(SerialLine.LineOperations() - before, 128u);
}

}  // namespace
