// AVR programs as avr-gcc links them: each memory taken from the ELF exactly as avr-objcopy
// splits it (the fixtures and the commands that made them are in fixtures/elf/), and files that
// are no AVR program refused without harm.
#include "hexfile/ElfFile.h"
#include "hexfile/ElfReadMessage.h"
#include "hexfile/HexFile.h"

#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

std::string ElfFixture(const std::string& name)
{
    return std::string(PELORIX_SOURCE_DIR) + "/tests/hexfile/fixtures/elf/" + name;
}

// What avr-objcopy wrote for one memory, loaded into an erased image of length bytes.
std::vector<std::uint8_t> ObjcopySplit(const std::string& hexName, int length)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(length), 0xFF);
    const HexReadResult result = ReadHexFile(ElfFixture(hexName), image.data(), length);
    EXPECT_TRUE(result.Ok()) << hexName;
    return image;
}

std::vector<std::uint8_t> Placed(const std::vector<ElfPiece>& pieces, int length)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(length), 0xFF);
    EXPECT_TRUE(CopyElfPieces(pieces, image.data(), length));
    return image;
}

constexpr int AtMega328PFlash = 32768;
constexpr int AtMega328PEeprom = 1024;

TEST(ElfRead, EveryMemoryIsTakenAsAvrObjcopySplitsIt)
{
    const ElfReadResult result = ReadElfFile(ElfFixture("firmware.elf"));
    ASSERT_TRUE(result.Ok()) << static_cast<int>(result.Problem);
    const ElfContents& elf = result.Contents;

    // Code with the initialised data after it (at .data's load address, not its RAM address).
    EXPECT_EQ(Placed(elf.Code, AtMega328PFlash), ObjcopySplit("firmware-code.hex", AtMega328PFlash));
    EXPECT_EQ(Placed(elf.Eeprom, AtMega328PEeprom), ObjcopySplit("firmware-eeprom.hex", AtMega328PEeprom));

    const std::vector<std::uint8_t> fuses = ObjcopySplit("firmware-fuse.hex", 3);
    EXPECT_EQ(elf.Fuses, fuses);
    EXPECT_EQ(elf.Fuses, (std::vector<std::uint8_t>{0xE2, 0xD9, 0xFD}));   // low, high, extended

    ASSERT_TRUE(elf.Lock.has_value());
    EXPECT_EQ(*elf.Lock, ObjcopySplit("firmware-lock.hex", 1)[0]);
    EXPECT_EQ(*elf.Lock, 0xFC);

    // Stored least significant byte first; given as the chip reads it out.
    const std::vector<std::uint8_t> stored = ObjcopySplit("firmware-signature.hex", 3);
    ASSERT_TRUE(elf.Signature.has_value());
    EXPECT_EQ(*elf.Signature, (std::array<std::uint8_t, 3>{stored[2], stored[1], stored[0]}));
    EXPECT_EQ(*elf.Signature, (std::array<std::uint8_t, 3>{0x1E, 0x95, 0x0F}));
    EXPECT_EQ(ElfSignatureValue(*elf.Signature), 0x0F951E);   // as Device.ini's ATmega328P holds it
}

TEST(ElfRead, ProgramWithOnlyCodeHasNoOtherMemories)
{
    const ElfReadResult result = ReadElfFile(ElfFixture("code-only.elf"));
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(Placed(result.Contents.Code, AtMega328PFlash), ObjcopySplit("firmware-code.hex", AtMega328PFlash));
    EXPECT_TRUE(result.Contents.Eeprom.empty());
    EXPECT_TRUE(result.Contents.Fuses.empty());
    EXPECT_FALSE(result.Contents.Lock.has_value());
    EXPECT_FALSE(result.Contents.Signature.has_value());
}

TEST(ElfRead, CodeBeyondTheChipIsReportedAndWhatFitsIsKept)
{
    const ElfReadResult result = ReadElfFile(ElfFixture("code-only.elf"));
    ASSERT_TRUE(result.Ok());
    const std::vector<std::uint8_t> whole = ObjcopySplit("firmware-code.hex", AtMega328PFlash);
    std::vector<std::uint8_t> small(0x100, 0xFF);
    EXPECT_FALSE(CopyElfPieces(result.Contents.Code, small.data(), 0x100));
    EXPECT_EQ(small, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 0x100));
}

struct RefusedCase {
    const char* Name;
    const char* File;
    ElfReadProblem Problem;
    const char* Message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

const RefusedCase RefusedCases[] = {
    {"OtherMachine", "not-avr.elf", ElfReadProblem::NotAvr, ElfNotAvrMessage},
    {"SixtyFourBit", "avr-64bit.elf", ElfReadProblem::Not32Bit, ElfNot32BitMessage},
    {"NothingLoadable", "no-contents.elf", ElfReadProblem::NoContents, ElfNoContentsMessage},
    {"IntelHex", "firmware-code.hex", ElfReadProblem::NotElf, NotElfMessage},
    {"Missing", "no-such-file.elf", ElfReadProblem::CannotOpen, "File Open Error"},
};

class RefusedElf : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedElf, SaysWhy)
{
    const RefusedCase& c = GetParam();
    const ElfReadResult result = ReadElfFile(ElfFixture(c.File));
    EXPECT_EQ(result.Problem, c.Problem);
    EXPECT_TRUE(result.Contents.Code.empty());
    EXPECT_STREQ(ElfReadFailureMessage(result.Problem), c.Message);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RefusedElf, testing::ValuesIn(RefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.Name; });

// A download or copy that stopped part way leaves a file whose end is missing: wherever it is
// cut, the file is refused as damaged and nothing of it is taken.
TEST(ElfRead, FileCutShortAnywhereIsRefused)
{
    const std::vector<std::uint8_t> whole = ReadBytes(ElfFixture("firmware.elf"));
    ASSERT_GT(whole.size(), 1000u);
    ScratchDirectory dir;
    const std::string cut = dir.File("cut.elf");
    for (std::size_t length = 4; length < whole.size(); ++length) {
        WriteText(cut, std::string(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        const ElfReadResult result = ReadElfFile(cut);
        ASSERT_EQ(result.Problem, ElfReadProblem::Damaged) << "cut after " << length << " bytes";
    }
}

} // namespace

namespace {

// Headers whose offsets or counts point outside the file: refused, never read past the end.
TEST(ElfRead, HeadersPointingOutsideTheFileAreRefused)
{
    const std::vector<std::uint8_t> whole = ReadBytes(ElfFixture("firmware.elf"));
    ASSERT_GT(whole.size(), 52u);
    const auto put32 = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const auto get32 = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                          (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
    };
    const std::uint32_t sectionTable = get32(whole, 32);
    const struct {
        const char* Name;
        std::function<void(std::vector<std::uint8_t>&)> Damage;
    } cases[] = {
        {"section table past the end", [&](auto& b) { put32(b, 32, 0xFFFFFF00u); }},
        {"program headers past the end", [&](auto& b) { put32(b, 28, 0xFFFFFF00u); }},
        {"many more program headers", [&](auto& b) { b[44] = 0xFF; b[45] = 0x7F; }},
        // Section 1 is the first loadable one (.data); its contents said to be far larger.
        {"section larger than the file", [&](auto& b) { put32(b, sectionTable + 40 + 20, 0x7FFFFFFFu); }},
        {"section contents past the end", [&](auto& b) { put32(b, sectionTable + 40 + 16, 0xFFFFFFF0u); }},
        {"segment larger than the file", [&](auto& b) { put32(b, get32(b, 28) + 16, 0x7FFFFFFFu); }},
    };
    ScratchDirectory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> damaged = whole;
        c.Damage(damaged);
        WriteText(dir.File("damaged.elf"), std::string(damaged.begin(), damaged.end()));
        EXPECT_EQ(ReadElfFile(dir.File("damaged.elf")).Problem, ElfReadProblem::Damaged);
    }
}

} // namespace
