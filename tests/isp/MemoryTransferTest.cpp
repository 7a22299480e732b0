// The whole-memory routines against the fake line, with a small memory model answering the
// read instructions: start positions, skipping, page commits, verify stops, progress, failures.
#include <gtest/gtest.h>

#include <numeric>

#include "commands/MemoryRoutines.h"
#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

using Bytes = std::vector<Instruction>;

// Flash and EEPROM contents as the fake chip answers them, with the extended address register
// that selects the 64 Ki-word bank of a code read.
struct ChipMemory {
    std::vector<std::uint8_t> Flash;
    std::vector<std::uint8_t> Eeprom;
    int Bank = 0;

    std::uint8_t Answer(const Instruction& i) {
        const int address = (i[1] << 8) | i[2];
        if (i[0] == 0x4D) Bank = i[2];
        if ((i[0] & 0xF7) == 0x20) {
            const std::size_t byte = 2 * (static_cast<std::size_t>(Bank) * 0x10000 + address) + ((i[0] & 0x08) ? 1 : 0);
            return byte < Flash.size() ? Flash[byte] : 0xFF;
        }
        if (i[0] == 0xA0) return address < static_cast<int>(Eeprom.size()) ? Eeprom[address] : 0xFF;
        return 0x00;
    }
};

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<std::uint8_t>(seed + 7 * k + (k >> 8));
    return v;
}

class TransferTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Line.Answer = [this](const Instruction& i) { return Chip.Answer(i); };
    }

    // Every instruction of a kind (first byte, with the odd/even bit ignored for code ones).
    Bytes Only(std::uint8_t opcode, std::uint8_t mask = 0xFF) const {
        Bytes result;
        for (const auto& i : Line.Commands())
            if ((i[0] & mask) == opcode) result.push_back(i);
        return result;
    }

    void ExpectIdle() {
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_FALSE(Host.InProgMode);
        EXPECT_TRUE(Host.IsEnabled);
    }

    ChipMemory Chip;
};

// ---- reads -----------------------------------------------------------------------------------

TEST_F(TransferTest, ReadCodeStoresZeroBelowTheStartWithoutReadingIt) {
    Chip.Flash = Pattern(32, 0x10);
    DeviceParams.StartPosCode = 4;
    std::vector<std::uint8_t> image(32, 0xEE);
    EXPECT_EQ(ReadCodeMemory(Host, image.data(), 32), 32);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(image[k], 0x00) << k;
    for (int k = 4; k < 32; ++k) EXPECT_EQ(image[k], Chip.Flash[k]) << k;
    const auto reads = Only(0x20, 0xF7);
    ASSERT_EQ(reads.size(), 28u);
    EXPECT_EQ(reads.front(), (Instruction{0x20, 0x00, 0x02, 0xFF}));
    EXPECT_EQ(Host.ProgLbl, "<CodeMemory>");
    EXPECT_EQ(Host.ProgBarMax, 32);
    EXPECT_EQ(Host.ProgBarPosition, 31);
    // Every byte, read or not, moves the bar and lets the window repaint.
    std::vector<int> expected(32);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(Host.ProcessedAt, expected);
    ExpectIdle();
}

TEST_F(TransferTest, ReadDataUsesTheEepromReadOnly) {
    Chip.Eeprom = Pattern(16, 0x80);
    Chip.Flash = Pattern(16, 0x01);
    DeviceParams.StartPosData = 2;
    std::vector<std::uint8_t> image(16, 0xEE);
    EXPECT_EQ(ReadDataMemory(Host, image.data(), 16), 16);
    EXPECT_EQ(image[0], 0x00);
    EXPECT_EQ(image[1], 0x00);
    for (int k = 2; k < 16; ++k) EXPECT_EQ(image[k], Chip.Eeprom[k]) << k;
    EXPECT_EQ(Only(0xA0).size(), 14u);
    EXPECT_EQ(Line.Commands().size(), 14u);
    EXPECT_EQ(Host.ProgLbl, "<DataMemory>");
    ExpectIdle();
}

TEST_F(TransferTest, MissingInstructionsTouchNeitherThePortNorTheReadLabel) {
    std::vector<std::uint8_t> image(8, 0x00);
    DeviceParams.ReadProgram = 0;
    DeviceParams.ReadEEPROM = 0;
    DeviceParams.WriteProgram = 0;
    DeviceParams.WriteEEPROM = 0;
    EXPECT_EQ(ReadCodeMemory(Host, image.data(), 8), 0);
    EXPECT_EQ(ReadDataMemory(Host, image.data(), 8), 0);
    EXPECT_EQ(Host.ProgLbl, "(untouched)");
    EXPECT_TRUE(Host.Positions.empty());
    EXPECT_TRUE(VerifyCodeMemory(Host, image.data(), 8));
    EXPECT_EQ(Host.ProgLbl, "<CodeMemory>");
    EXPECT_TRUE(VerifyDataMemory(Host, image.data(), 8));
    EXPECT_EQ(Host.ProgLbl, "<DataMemory>");
    EXPECT_EQ(WriteCodeMemory(Host, image.data(), 8), 0);
    EXPECT_EQ(WriteDataMemory(Host, image.data(), 8), 0);
    EXPECT_TRUE(Line.OpenedNames.empty());
}

TEST_F(TransferTest, AChipThatDoesNotAnswerFailsEveryRoutine) {
    Line.EchoFromSend = 0;
    std::vector<std::uint8_t> image(8, 0x00);
    EXPECT_EQ(ReadCodeMemory(Host, image.data(), 8), 0);
    EXPECT_EQ(WriteDataMemory(Host, image.data(), 8), 0);
    EXPECT_FALSE(VerifyCodeMemory(Host, nullptr, 8));
    EXPECT_TRUE(Line.Commands().empty());
    ExpectIdle();
}

// ---- writes ----------------------------------------------------------------------------------

struct ByteModeCase {
    const char* What;
    bool ChipEraseOption;
    std::vector<std::uint8_t> Image;
    std::vector<int> Written;     // addresses written, in order
    std::vector<int> Positions;   // progress positions set
};

class ByteModeWrite : public TransferTest, public ::testing::WithParamInterface<ByteModeCase> {};

void PrintTo(const ByteModeCase& c, std::ostream* os) { *os << c.What; }

TEST_P(ByteModeWrite, WritesAndSkips) {
    const auto& c = GetParam();
    Host.Settings.ChipErase = c.ChipEraseOption;
    const int n = static_cast<int>(c.Image.size());
    EXPECT_EQ(WriteCodeMemory(Host, c.Image.data(), n), n);
    std::vector<int> written;
    for (const auto& i : Only(0x40, 0xF7)) {
        const int address = 2 * ((i[1] << 8) | i[2]) + ((i[0] & 0x08) ? 1 : 0);
        written.push_back(address);
        EXPECT_EQ(i[3], c.Image[static_cast<std::size_t>(address)]);
    }
    EXPECT_EQ(written, c.Written);
    EXPECT_EQ(Host.Positions, c.Positions);
    EXPECT_EQ(Host.ProgLbl, "<CodeMemory>");
    // Each write waits wtFlash; entering pauses 20 ms before the reset and 20 ms after it,
    // leaving 20 ms.
    EXPECT_EQ(Clock.TotalSleptMs(), 60 + 4 * static_cast<std::int64_t>(c.Written.size()));
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Link, ByteModeWrite,
    ::testing::Values(
        ByteModeCase{"erased chip, blank image: nothing written, bar stays at 0", true,
                     {0xFF, 0xFF, 0xFF, 0xFF}, {}, {0}},
        ByteModeCase{"erased chip: 0xFF bytes skipped without progress", true,
                     {0x12, 0xFF, 0xFF, 0x34}, {0, 3}, {0, 1, 4}},
        ByteModeCase{"chip not erased: every byte, 0xFF included", false,
                     {0x12, 0xFF, 0xFF, 0x34}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}}));

TEST_F(TransferTest, ByteModeReadsTheOptionAtEverySkippedByteTest) {
    std::vector<std::uint8_t> image{0xFF, 0x00, 0xFF, 0xFF, 0x01};
    Host.Settings.ChipErase = true;
    WriteCodeMemory(Host, image.data(), 5);
    EXPECT_EQ(Host.OptionReads, 3);
}

TEST_F(TransferTest, WriteStartsAtStartPosCodeInBytes) {
    DeviceParams.StartPosCode = 2;
    Host.Settings.ChipErase = false;
    std::vector<std::uint8_t> image = Pattern(6, 0x40);
    WriteCodeMemory(Host, image.data(), 6);
    const auto writes = Only(0x40, 0xF7);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes.front(), (Instruction{0x40, 0x00, 0x01, image[2]}));
}

TEST_F(TransferTest, PageModeSkipsBlankPagesAndCommitsFullOnesWithTheirWordAddress) {
    DeviceParams.CodePageSize = 64;
    Host.Settings.ChipErase = true;
    std::vector<std::uint8_t> image(192, 0xFF);
    image[64 + 10] = 0x00;  // page 1 is not blank
    EXPECT_EQ(WriteCodeMemory(Host, image.data(), 192), 192);

    const auto loads = Only(0x40, 0xF7);
    ASSERT_EQ(loads.size(), 64u);  // page 1 in full, 0xFF bytes included
    for (int k = 0; k < 64; ++k) {
        const auto& i = loads[static_cast<std::size_t>(k)];
        EXPECT_EQ(i[0], (k & 1) ? 0x48 : 0x40);
        EXPECT_EQ(i[2], k / 2) << "word within the page";
        EXPECT_EQ(i[3], image[static_cast<std::size_t>(64 + k)]);
    }
    EXPECT_EQ(Only(0x4C), (Bytes{{0x4C, 0x00, 0x20, 0x00}}));  // page 1: word 32
    // The commit comes right after the page's last load.
    const auto all = Line.Commands();
    EXPECT_EQ(all[all.size() - 1][0], 0x4C);
    EXPECT_EQ(all[all.size() - 2][0], 0x48);
    // Bar: 0, a jump past page 0, byte by byte through page 1, a jump past page 2.
    std::vector<int> expected{0, 64};
    for (int p = 65; p <= 128; ++p) expected.push_back(p);
    expected.push_back(192);
    EXPECT_EQ(Host.Positions, expected);
    EXPECT_EQ(Host.ProcessedAt.size(), Host.Positions.size() - 1);
    // 64 loads and one commit wait wtFlash each; entering costs 40 ms, leaving 20.
    EXPECT_EQ(Clock.TotalSleptMs(), 60 + 65 * 4);
    EXPECT_EQ(Host.OptionReads, 3);  // once per page start
    ExpectIdle();
}

TEST_F(TransferTest, PageModeWithoutChipEraseWritesEveryPage) {
    DeviceParams.CodePageSize = 4;
    DeviceParams.CodeMemory = 16384;
    Host.Settings.ChipErase = false;
    std::vector<std::uint8_t> image(8, 0xFF);
    WriteCodeMemory(Host, image.data(), 8);
    EXPECT_EQ(Only(0x40, 0xF7).size(), 8u);
    EXPECT_EQ(Only(0x4C), (Bytes{{0x4C, 0x00, 0x00, 0x00}, {0x4C, 0x00, 0x02, 0x00}}));
    // Each load on a large device carries the page's extended address.
    EXPECT_EQ(Only(0x4D).size(), 8u);
}

TEST_F(TransferTest, ShortLastPageIsStillCommitted) {
    DeviceParams.CodePageSize = 4;
    Host.Settings.ChipErase = false;
    std::vector<std::uint8_t> image = Pattern(6, 0x00);
    EXPECT_EQ(WriteCodeMemory(Host, image.data(), 6), 6);
    EXPECT_EQ(Only(0x4C), (Bytes{{0x4C, 0x00, 0x00, 0x00}, {0x4C, 0x00, 0x02, 0x00}}));
}

TEST_F(TransferTest, EepromPagesAreCommittedWithTheirFirstByteAddress) {
    DeviceParams.DataPageSize = 4;
    Host.Settings.ChipErase = true;
    std::vector<std::uint8_t> image(16, 0xFF);
    image[9] = 0x5A;  // only the page of addresses 8 to 11
    Chip.Eeprom = image;  // the read-back after each load matches at once
    EXPECT_EQ(WriteDataMemory(Host, image.data(), 16), 16);
    EXPECT_EQ(Only(0xC1), (Bytes{{0xC1, 0x00, 0x00, 0xFF}, {0xC1, 0x00, 0x01, 0x5A},
                                 {0xC1, 0x00, 0x02, 0xFF}, {0xC1, 0x00, 0x03, 0xFF}}));
    EXPECT_EQ(Only(0xC2), (Bytes{{0xC2, 0x00, 0x08, 0x00}}));
    // The one byte other than 0xFF is read back once; the rest wait wtEEPROM, the commit too.
    EXPECT_EQ(Only(0xA0), (Bytes{{0xA0, 0x00, 0x09, 0xFF}}));
    EXPECT_EQ(Host.ProgLbl, "<DataMemory>");
    ExpectIdle();
}

// With 8-byte pages the page number times 4 would name the wrong page (page 3 as 12, inside
// page 1): the commit carries the byte address of the page's first byte.
TEST_F(TransferTest, EightByteEepromPagesAreCommittedAtTheirOwnAddress) {
    DeviceParams.DataPageSize = 8;
    Host.Settings.ChipErase = true;
    std::vector<std::uint8_t> image(32, 0xFF);
    image[25] = 0x5A;  // only the page of addresses 24 to 31
    Chip.Eeprom = image;
    EXPECT_EQ(WriteDataMemory(Host, image.data(), 32), 32);
    EXPECT_EQ(Only(0xC1).size(), 8u);
    EXPECT_EQ(Only(0xC2), (Bytes{{0xC2, 0x00, 0x18, 0x00}}));
    ExpectIdle();
}

TEST_F(TransferTest, ByteModeEepromWritesWithTheDeviceOpcodeAndReadsBack) {
    Host.Settings.ChipErase = false;
    std::vector<std::uint8_t> image{0x11, 0xFF};
    Chip.Eeprom = image;
    EXPECT_EQ(WriteDataMemory(Host, image.data(), 2), 2);
    EXPECT_EQ(Line.Commands(), (Bytes{{0xC0, 0x00, 0x00, 0x11}, {0xA0, 0x00, 0x00, 0xFF},
                                      {0xC0, 0x00, 0x01, 0xFF}}));
}

// ---- verify ----------------------------------------------------------------------------------

TEST_F(TransferTest, BlankCheckOfAnErasedChip) {
    EXPECT_TRUE(VerifyCodeMemory(Host, nullptr, 16));
    EXPECT_EQ(Only(0x20, 0xF7).size(), 16u);
    EXPECT_EQ(Host.ProgBarMax, 8);
    EXPECT_EQ(Host.ProgBarPosition, 7);
    EXPECT_TRUE(VerifyDataMemory(Host, nullptr, 16));
    ExpectIdle();
}

TEST_F(TransferTest, VerifyStopsAtTheFirstDifferenceWithTheBarAtZero) {
    Chip.Flash = Pattern(16, 0x30);
    std::vector<std::uint8_t> image = Chip.Flash;
    image[5] ^= 0x01;  // high byte of word 2
    EXPECT_FALSE(VerifyCodeMemory(Host, image.data(), 16));
    EXPECT_EQ(Only(0x20, 0xF7).size(), 6u);  // words 0, 1, 2
    EXPECT_EQ(Line.Commands().back(), (Instruction{0x28, 0x00, 0x02, 0xFF}));
    EXPECT_EQ(Host.ProgBarPosition, 0);
    ExpectIdle();

    Chip.Eeprom = Pattern(8, 0x00);
    image = Chip.Eeprom;
    image[3] ^= 0x80;
    EXPECT_FALSE(VerifyDataMemory(Host, image.data(), 8));
    EXPECT_EQ(Only(0xA0).size(), 4u);
    EXPECT_EQ(Host.ProgBarPosition, 0);
    ExpectIdle();
}

TEST_F(TransferTest, VerifyLeavesAnOddLastByteAlone) {
    Chip.Flash = Pattern(7, 0x30);
    std::vector<std::uint8_t> image = Chip.Flash;
    image[6] ^= 0xFF;
    EXPECT_TRUE(VerifyCodeMemory(Host, image.data(), 7));
    EXPECT_EQ(Only(0x20, 0xF7).size(), 6u);
}

TEST_F(TransferTest, VerifyStartPosCodeCountsWords) {
    DeviceParams.StartPosCode = 2;
    Chip.Flash = Pattern(12, 0x30);
    std::vector<std::uint8_t> image = Chip.Flash;
    image[0] = image[3] = 0x00;  // below byte 4: not compared
    EXPECT_TRUE(VerifyCodeMemory(Host, image.data(), 12));
    EXPECT_EQ(Line.Commands().front(), (Instruction{0x20, 0x00, 0x02, 0xFF}));
}

// Above 64 Ki words the read instruction's 16-bit address wraps: without the extended address
// the upper bank would be compared against the lower one.
TEST_F(TransferTest, VerifyAbove64KiWordsSelectsEachBank) {
    DeviceParams.CodeMemory = 262144;
    const int startWord = 0xFFFE;
    DeviceParams.StartPosCode = startWord;
    const int n = 2 * (0x10000 + 2);
    Chip.Flash.assign(static_cast<std::size_t>(n), 0xFF);
    for (int b = 2 * startWord; b < n; ++b) Chip.Flash[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b * 13);
    std::vector<std::uint8_t> image = Chip.Flash;
    Chip.Bank = 3;  // whatever an earlier session left there
    EXPECT_TRUE(VerifyCodeMemory(Host, image.data(), n));
    EXPECT_EQ(Line.Commands(),
              (Bytes{{0x4D, 0x00, 0x00, 0x00},
                     {0x20, 0xFF, 0xFE, 0xFF}, {0x28, 0xFF, 0xFE, 0xFF},
                     {0x20, 0xFF, 0xFF, 0xFF}, {0x28, 0xFF, 0xFF, 0xFF},
                     {0x4D, 0x00, 0x01, 0x00},
                     {0x20, 0x00, 0x00, 0xFF}, {0x28, 0x00, 0x00, 0xFF},
                     {0x20, 0x00, 0x01, 0xFF}, {0x28, 0x00, 0x01, 0xFF}}));
    // A difference in the upper bank is found there, not hidden by the lower one.
    image[static_cast<std::size_t>(n - 1)] ^= 0x01;
    EXPECT_FALSE(VerifyCodeMemory(Host, image.data(), n));
}

TEST_F(TransferTest, VerifyOfExactly64KiWordsNeedsNoExtendedAddress) {
    DeviceParams.CodeMemory = 131072;
    DeviceParams.StartPosCode = 0xFFFF;
    EXPECT_TRUE(VerifyCodeMemory(Host, nullptr, 131072));
    EXPECT_EQ(Line.Commands(), (Bytes{{0x20, 0xFF, 0xFF, 0xFF}, {0x28, 0xFF, 0xFF, 0xFF}}));
}

// ---- a line that fails mid-transfer ----------------------------------------------------------

struct RoutineCase {
    const char* What;
    bool (*Failed)(ProgrammerHost&, std::vector<std::uint8_t>&);  // true when failure reported
};

void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.What; }

class TransferLineFailure : public TransferTest, public ::testing::WithParamInterface<RoutineCase> {};

TEST_P(TransferLineFailure, EndsWithTheFailureValueAndTheLinkClosed) {
    const auto& c = GetParam();
    DeviceParams.CodePageSize = 4;
    DeviceParams.DataPageSize = 4;
    long total = 0;
    {
        FakeLine probe;
        SerialLine.SetBackendResolver([&probe](const std::string&) { return &probe; });
        FakeHost host;
        host.Settings.ChipErase = false;
        std::vector<std::uint8_t> image(8, 0xFF);
        EXPECT_FALSE(c.Failed(host, image)) << "a healthy line";
        total = probe.Ops;
    }
    for (long failAt = 0; failAt < total; failAt += 1 + total / 89) {
        FakeLine line;
        line.FailAfterOps = failAt;
        SerialLine.SetBackendResolver([&line](const std::string&) { return &line; });
        FakeHost host;
        host.Settings.ChipErase = false;
        std::vector<std::uint8_t> image(8, 0xFF);
        EXPECT_TRUE(c.Failed(host, image)) << c.What << ", failing after " << failAt;
        EXPECT_TRUE(line.OnlyResetReleaseAfterFailure())
            << "after the failed operation nothing but the release of reset";
        EXPECT_FALSE(SerialLine.IsOpen());
        EXPECT_FALSE(line.IsOpen());
        EXPECT_FALSE(host.InProgMode);
        EXPECT_TRUE(host.IsEnabled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Link, TransferLineFailure,
    ::testing::Values(
        RoutineCase{"read code", [](ProgrammerHost& h, std::vector<std::uint8_t>& im) {
                        return ReadCodeMemory(h, im.data(), 8) == 0; }},
        RoutineCase{"read data", [](ProgrammerHost& h, std::vector<std::uint8_t>& im) {
                        return ReadDataMemory(h, im.data(), 8) == 0; }},
        RoutineCase{"write code", [](ProgrammerHost& h, std::vector<std::uint8_t>& im) {
                        return WriteCodeMemory(h, im.data(), 8) == 0; }},
        RoutineCase{"write data", [](ProgrammerHost& h, std::vector<std::uint8_t>& im) {
                        return WriteDataMemory(h, im.data(), 8) == 0; }},
        // A blank check that passes on a dead line (CTS read as 0 would be a difference, but
        // an all-0 image on a line reading 0 must not pass either).
        RoutineCase{"verify code", [](ProgrammerHost& h, std::vector<std::uint8_t>& im) {
                        std::fill(im.begin(), im.end(), 0x00);
                        return !VerifyCodeMemory(h, im.data(), 8); }},
        RoutineCase{"verify data", [](ProgrammerHost& h, std::vector<std::uint8_t>& im) {
                        std::fill(im.begin(), im.end(), 0x00);
                        return !VerifyDataMemory(h, im.data(), 8); }}));

}  // namespace
