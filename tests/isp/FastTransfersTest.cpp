// Fast transfers against the fake line: what a bit costs and which answers are sampled, the
// waits (none after a page load; after a write, polls with a pause only while the chip is busy,
// up to a bound), the extended address only where the bank changes, and reads sent in chunks
// whose answers a batching line delivers together (a line that does not batch takes each at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "commands/MemoryRoutines.h"
#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

using Bytes = std::vector<Instruction>;

class FastTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Host.Settings.FastTransfers = true;
    }

    // The CTS reads the fake saw, and whether each came while SCK (RTS) was high.
    std::pair<std::size_t, bool> SamplesSince(std::size_t firstEvent) const {
        bool rts = false;
        bool allWhileHigh = true;
        std::size_t samples = 0;
        for (std::size_t k = 0; k < Line.Events.size(); ++k) {
            const LineEvent& e = Line.Events[k];
            if (e.What == LineEvent::Rts) rts = e.Value;
            if (e.What != LineEvent::Cts || k < firstEvent) continue;
            ++samples;
            allWhileHigh = allWhileHigh && rts;
        }
        return {samples, allWhileHigh};
    }
};

// ---- bits ------------------------------------------------------------------------------------

TEST_F(FastTest, ABitCostsTwoLineOperationsAndOnlyTheAnswerBitsInUseAreSampled) {
    DeviceParams.Polling = 0xF0;
    Line.Answer = [](const Instruction& i) -> std::uint8_t {
        if (i[0] == 0xA0) return 0x5A;
        if ((i[0] & 0xF7) == 0x20) return 0xC3;
        return i[0] == 0xF0 ? 0xFE : 0x00;  // ready
    };
    ASSERT_TRUE(EnterProgramming(Host));
    struct Step {
        const char* What;
        std::function<void()> Run;
        std::uint64_t Operations;
        std::size_t Samples;
    };
    const Step steps[] = {
        {"EEPROM byte write: no answer asked", [&] { WriteDataByte(Host, 1, 0x12); }, 64, 0},
        {"EEPROM read: the fourth byte", [&] { EXPECT_EQ(ReadDataByte(Host, 3), 0x5A); }, 72, 8},
        {"ready poll: bit 0 only", [&] { EXPECT_TRUE(WaitReady(Host, 0, -1, -1)); }, 65, 1},
        // The last falling edge left MOSI at 1, the first bit of the instructions before; a read
        // of the code memory starts with 0 and needs one operation more to set it.
        {"code read after instructions that start with 1", [&] { EXPECT_EQ(ReadCodeByte(Host, 0), 0xC3); }, 73, 8},
        {"code read after a code read", [&] { EXPECT_EQ(ReadCodeByte(Host, 1), 0xC3); }, 72, 8},
    };
    for (const Step& step : steps) {
        const auto operations = SerialLine.LineOperations();
        const std::size_t events = Line.Events.size();
        step.Run();
        EXPECT_EQ(SerialLine.LineOperations() - operations, step.Operations) << step.What;
        const auto [samples, whileHigh] = SamplesSince(events);
        EXPECT_EQ(samples, step.Samples) << step.What;
        EXPECT_TRUE(whileHigh) << step.What << ": MISO sampled with SCK low";
    }
    EXPECT_EQ(Line.Commands(), (Bytes{{0xC0, 0x00, 0x01, 0x12},
                                      {0xA0, 0x00, 0x03, 0xFF},
                                      {0xF0, 0x00, 0x00, 0x00},
                                      {0x20, 0x00, 0x00, 0xFF},
                                      {0x28, 0x00, 0x00, 0xFF}}));
    LeaveProgramming(Host);
}

// The programming-enable echo is the only answer entering uses: its third byte.
TEST_F(FastTest, EnteringSamplesTheEchoOnly) {
    ASSERT_TRUE(EnterProgramming(Host));
    EXPECT_EQ(SamplesSince(0).first, 8u);
    EXPECT_EQ(Line.Instructions, (Bytes{{0xAC, 0x53, 0x00, 0x00}}));
    LeaveProgramming(Host);
}

// ---- waits -----------------------------------------------------------------------------------

struct FastWaitCase {
    const char* What;
    int Polling;
    int Kind, Address, Value;
    int BusyAnswers;  // answers that say "busy" (poll bit 0 set, or a read that differs)
    std::size_t Instructions;
    std::int64_t SleptMs;
    bool Ready;
};

void PrintTo(const FastWaitCase& c, std::ostream* os) { *os << c.What; }

class FastWaits : public FastTest, public ::testing::WithParamInterface<FastWaitCase> {};

// wtFlash 4, wtEEPROM 7, wtErase 9: a chip still busy at ten times its wait has failed.
TEST_P(FastWaits, PauseOnlyWhileBusyAndUpToTheBound) {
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
    ASSERT_TRUE(EnterProgramming(Host));
    answers = 0;
    const std::size_t before = Line.Commands().size();
    const auto slept = Clock.TotalSleptMs();
    EXPECT_EQ(WaitReady(Host, c.Kind, c.Address, c.Value), c.Ready);
    EXPECT_EQ(Line.Commands().size() - before, c.Instructions);
    EXPECT_EQ(Clock.TotalSleptMs() - slept, c.SleptMs);
    LeaveProgramming(Host);
}

const FastWaitCase FastWaitCases[] = {
    {"poll, ready at once: no pause", 0xF0, 0, -1, -1, 0, 1, 0, true},
    {"poll, busy three times: a pause after each", 0xF0, 0, -1, -1, 3, 4, 3, true},
    {"poll, never ready: fails at ten times wtFlash", 0xF0, 0, -1, -1, 1000, 41, 40, false},
    {"poll after an erase: ten times wtErase", 0xF0, 2, -1, -1, 1000, 91, 90, false},
    {"poll after an EEPROM write: ten times wtEEPROM", 0xF0, 1, 5, 0x42, 1000, 71, 70, false},
    {"EEPROM data polling, matches at once: no pause", 0, 1, 5, 0x42, 0, 1, 0, true},
    {"EEPROM data polling, matches at the 10th", 0, 1, 5, 0x42, 9, 10, 9, true},
    {"EEPROM data polling, never: fails at ten times wtEEPROM", 0, 1, 5, 0x42, 1000, 71, 70, false},
    {"EEPROM value 0x80, not pollable: fixed wait", 0, 1, 5, 0x80, 0, 0, 7, true},
    {"code byte without polling: fixed wtFlash", 0, 0, 5, 0x42, 0, 0, 4, true},
    {"erase without polling: fixed wtErase", 0, 2, -1, -1, 0, 0, 9, true},
};

INSTANTIATE_TEST_SUITE_P(Link, FastWaits, ::testing::ValuesIn(FastWaitCases));

TEST_F(FastTest, PageLoadsAreNotWaitedForAndACommitIsPolledUntilReady) {
    DeviceParams.Polling = 0xF0;
    DeviceParams.CodePageSize = 8;
    Host.Settings.ChipErase = false;
    int polls = 0;
    Line.Answer = [&](const Instruction& i) -> std::uint8_t {
        if (i[0] != 0xF0) return 0x00;
        return ++polls % 3 != 0 ? 0x01 : 0x00;  // busy twice after every commit
    };
    std::vector<std::uint8_t> image(16);
    std::iota(image.begin(), image.end(), 1);
    EXPECT_EQ(WriteCodeMemory(Host, image.data(), 16), 16);

    Bytes kinds;
    for (const auto& i : Line.Commands()) kinds.push_back({static_cast<std::uint8_t>(i[0] == 0x48 ? 0x40 : i[0]), 0, 0, 0});
    Bytes expected;
    for (int page = 0; page < 2; ++page) {
        expected.insert(expected.end(), 8, Instruction{0x40, 0, 0, 0});
        expected.push_back({0x4C, 0, 0, 0});
        expected.insert(expected.end(), 3, Instruction{0xF0, 0, 0, 0});
    }
    EXPECT_EQ(kinds, expected);
    // Two busy answers per commit, a 1 ms pause after each; 20 ms released and 20 ms in reset
    // on entering, 20 ms on leaving.
    EXPECT_EQ(Clock.TotalSleptMs(), 60 + 2 * 2);
}

TEST_F(FastTest, AChipThatStaysBusyFailsTheWriteWithTheLinkClosed) {
    DeviceParams.Polling = 0xF0;
    DeviceParams.CodePageSize = 8;
    Host.Settings.ChipErase = false;
    Line.Answer = [](const Instruction& i) -> std::uint8_t { return i[0] == 0xF0 ? 0x01 : 0x00; };
    std::vector<std::uint8_t> image(16, 0x12);
    EXPECT_EQ(WriteCodeMemory(Host, image.data(), 16), 0);
    const Bytes sent = Line.Commands();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const Instruction& i) { return i[0] == 0x4C; }), 1)
        << "nothing goes to a chip that did not finish";
    EXPECT_EQ(sent.back()[0], 0xF0);
    EXPECT_FALSE(EraseChip(Host));
    EXPECT_FALSE(WriteLockBits(Host, 0));
    ASSERT_FALSE(Line.EventsOf(LineEvent::Break).empty());
    EXPECT_FALSE(Line.EventsOf(LineEvent::Break).back().Value) << "the chip was left in reset";
    EXPECT_FALSE(SerialLine.IsOpen());
    EXPECT_FALSE(Host.InProgMode);
    EXPECT_TRUE(Host.IsEnabled);
}

// ---- the extended address --------------------------------------------------------------------

// Flash contents with the bank register of a chip above 128 KiB.
struct BankedFlash {
    int Bank = 0;
    std::uint8_t Answer(const Instruction& i) {
        if (i[0] == 0x4D) Bank = i[2];
        if ((i[0] & 0xF7) != 0x20) return 0x00;
        const int word = (Bank << 16) | (i[1] << 8) | i[2];
        return static_cast<std::uint8_t>(word * 2 + ((i[0] & 0x08) ? 1 : 0));
    }
};

TEST_F(FastTest, TheExtendedAddressGoesAtTheFirstAccessOfASessionAndWhereTheBankChanges) {
    DeviceParams.CodeMemory = 262144;
    BankedFlash flash;
    Line.Answer = [&](const Instruction& i) { return flash.Answer(i); };
    // The last four bytes of bank 0 and the first four of bank 1; the bytes before are not read.
    DeviceParams.StartPosCode = 0x1FFFC;
    std::vector<std::uint8_t> image(0x20004);
    ASSERT_EQ(ReadCodeMemory(Host, image.data(), 0x20004), 0x20004);
    EXPECT_EQ(Line.Commands(), (Bytes{{0x4D, 0x00, 0x00, 0x00},
                                      {0x20, 0xFF, 0xFE, 0xFF}, {0x28, 0xFF, 0xFE, 0xFF},
                                      {0x20, 0xFF, 0xFF, 0xFF}, {0x28, 0xFF, 0xFF, 0xFF},
                                      {0x4D, 0x00, 0x01, 0x00},
                                      {0x20, 0x00, 0x00, 0xFF}, {0x28, 0x00, 0x00, 0xFF},
                                      {0x20, 0x00, 0x01, 0xFF}, {0x28, 0x00, 0x01, 0xFF}}));
    for (int k = 0x1FFFC; k < 0x20004; ++k) EXPECT_EQ(image[static_cast<std::size_t>(k)], static_cast<std::uint8_t>(k));

    // A new session does not trust the register: bank 1 is set again before the first read.
    flash.Bank = 0;
    DeviceParams.StartPosCode = 0x20000;
    const std::size_t before = Line.Commands().size();
    ASSERT_EQ(ReadCodeMemory(Host, image.data(), 0x20002), 0x20002);
    EXPECT_EQ(Line.Commands()[before], (Instruction{0x4D, 0x00, 0x01, 0x00}));
    EXPECT_EQ(image[0x20001], 0x01);
}

TEST_F(FastTest, PagesAcrossTheBankBoundaryAreWrittenWithOneExtendedAddressPerBank) {
    DeviceParams.CodeMemory = 262144;
    DeviceParams.CodePageSize = 256;
    DeviceParams.Polling = 0xF0;
    DeviceParams.StartPosCode = 0x1FF00;
    Host.Settings.ChipErase = false;
    std::vector<std::uint8_t> image(0x20100, 0x5A);
    ASSERT_EQ(WriteCodeMemory(Host, image.data(), 0x20100), 0x20100);
    Bytes addressing;  // the extended addresses and commits, in order
    for (const auto& i : Line.Commands())
        if (i[0] == 0x4D || i[0] == 0x4C) addressing.push_back(i);
    EXPECT_EQ(addressing, (Bytes{{0x4D, 0x00, 0x00, 0x00}, {0x4C, 0xFF, 0x80, 0x00},
                                 {0x4D, 0x00, 0x01, 0x00}, {0x4C, 0x00, 0x00, 0x00}}));
}

TEST_F(FastTest, PartsUpTo128KiBAreNeverSentTheExtendedAddress) {
    for (int size : {8192, 32768, 131072}) {
        DeviceParams.CodeMemory = size;
        std::vector<std::uint8_t> image(8);
        ASSERT_EQ(ReadCodeMemory(Host, image.data(), 8), 8);
        ASSERT_EQ(VerifyCodeMemory(Host, image.data(), 8), true);
        WriteCodeMemory(Host, image.data(), 8);
    }
    for (const auto& i : Line.Commands()) EXPECT_NE(i[0], 0x4D);
}

// ---- reads in chunks on a batching line ------------------------------------------------------

// The fake line behind a batching front: CTS samples are taken in sequence, as a USB adapter in
// synchronous bit-bang mode takes them, but handed over only at a flush.
class BatchingLine final : public LineBackend {
public:
    explicit BatchingLine(FakeLine& line) : Line(line) {}
    bool Open(const std::string& portName) override { return Line.Open(portName); }
    void Close() override {
        Flush();
        Line.Close();
    }
    bool Purge() override { return Line.Purge(); }
    bool SetDtr(bool on) override { return Line.SetDtr(on); }
    bool SetRts(bool on) override { return Line.SetRts(on); }
    bool SetBreak(bool on) override { return Line.SetBreak(on); }
    bool GetCts(bool& asserted) override { return Flush() && Line.GetCts(asserted); }
    bool QueueCtsSample(std::vector<bool>& sink) override {
        bool level = false;
        if (!Line.GetCts(level)) return false;
        Held.emplace_back(&sink, level);
        ++SamplesAsked;
        return true;
    }
    bool Flush() override {
        if (!Held.empty()) ++Deliveries;
        for (auto& [sink, level] : Held) sink->push_back(level);
        Held.clear();
        return true;
    }
    bool Batches() const override { return true; }

    int Deliveries = 0;
    int SamplesAsked = 0;

private:
    FakeLine& Line;
    std::vector<std::pair<std::vector<bool>*, bool>> Held;
};

TEST_F(FastTest, ReadsGoOutInChunksAndTheirAnswersArriveTogether) {
    BatchingLine batching(Line);
    SerialLine.SetBackendResolver([&batching](const std::string&) { return &batching; });
    DeviceParams.DataMemory = 1024;
    Line.Answer = [](const Instruction& i) { return static_cast<std::uint8_t>(i[1] * 31 + i[2]); };
    std::vector<std::uint8_t> image(1024);
    ASSERT_EQ(ReadDataMemory(Host, image.data(), 1024), 1024);
    for (int k = 0; k < 1024; ++k) ASSERT_EQ(image[static_cast<std::size_t>(k)], static_cast<std::uint8_t>((k >> 8) * 31 + (k & 0xFF))) << k;
    // The echo of entering, then four chunks of 256 reads.
    EXPECT_EQ(batching.Deliveries, 1 + 4);
    EXPECT_EQ(batching.SamplesAsked, 8 + 1024 * 8);

    // A page of loads asks for no answer; only the ready poll after its commit does.
    DeviceParams.Polling = 0xF0;
    DeviceParams.CodePageSize = 64;
    Host.Settings.ChipErase = false;
    batching.SamplesAsked = 0;
    std::vector<std::uint8_t> code(128, 0x33);
    ASSERT_EQ(WriteCodeMemory(Host, code.data(), 128), 128);
    EXPECT_EQ(batching.SamplesAsked, 8 + 2);
}

// On a line that sends each change at once a chunk saves nothing, and the window would hear
// of no progress and no stop until all of its reads had gone out.
TEST_F(FastTest, ALineThatDoesNotBatchTakesEachAnswerBeforeTheNextRead) {
    DeviceParams.DataMemory = 1024;
    std::size_t mostAhead = 0;
    Host.Stop = [&] {
        mostAhead = std::max(mostAhead, Line.Instructions.size() - Host.ProcessedAt.size());
        return false;
    };
    std::vector<std::uint8_t> image(1024);
    ASSERT_EQ(ReadDataMemory(Host, image.data(), 1024), 1024);
    // The programming enable, then at most the one read whose answer is awaited.
    EXPECT_LE(mostAhead, 2u);
}

}  // namespace
