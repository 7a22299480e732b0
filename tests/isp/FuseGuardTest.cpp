// The guard of fuse writes: with the selected chip's layout it keeps SPIEN programmed and
// RSTDISBL and DWEN unprogrammed wherever they are and writes every other bit as given; without
// one it keeps the classic forcing of the high fuse. What WriteFuse sends is what
// FuseValueWritten says.
#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>
#include <utility>

#include "device/FuseGuard.h"
#include "device/SelectedFuseLayout.h"
#include "isp/IspInstructions.h"
#include "tests/support/LinkFixture.h"

namespace {

using NamedBits = std::initializer_list<std::pair<int, const char*>>;

FuseByteLayout Byte(NamedBits bits)
{
    FuseByteLayout byte;
    for (const auto& [bit, name] : bits)
        byte.Bits[static_cast<std::size_t>(bit)] = FuseBit{name, {}};
    return byte;
}

// The layouts of the data sheets, cut to the bits that matter here.
FuseLayout Mega328P()
{
    return {"ATmega328P",
            {Byte({{7, "CKDIV8"}, {6, "CKOUT"}}),
             Byte({{7, "RSTDISBL"}, {6, "DWEN"}, {5, "SPIEN"}, {3, "EESAVE"}, {0, "BOOTRST"}}),
             Byte({{0, "BODLEVEL0"}})}};
}

FuseLayout Tiny13()
{
    return {"ATtiny13",
            {Byte({{7, "SPIEN"}, {6, "EESAVE"}, {4, "CKDIV8"}}),
             Byte({{4, "SELFPRGEN"}, {3, "DWEN"}, {0, "RSTDISBL"}})}};
}

// JTAG parts: SPIEN in the high fuse, no RSTDISBL and no DWEN anywhere.
FuseLayout Mega16()
{
    return {"ATmega16", {Byte({{7, "BODLEVEL"}}), Byte({{7, "OCDEN"}, {6, "JTAGEN"}, {5, "SPIEN"}, {0, "BOOTRST"}})}};
}

struct GuardCase {
    const char* What;
    std::optional<FuseLayout> Layout;
    int Fuse;
    std::uint8_t Given;
    std::uint8_t Sent;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.What; }

const GuardCase GuardCases[] = {
    // Without a layout: the classic forcing.
    {"no layout: high FF keeps bit 5 programmed", std::nullopt, 1, 0xFF, 0xDF},
    {"no layout: high 00 gets bit 0 set", std::nullopt, 1, 0x00, 0x01},
    {"no layout: Arduino boot-loader DE is forced to DF", std::nullopt, 1, 0xDE, 0xDF},
    {"no layout: low as given", std::nullopt, 0, 0x00, 0x00},
    {"no layout: extended as given", std::nullopt, 2, 0x00, 0x00},
    // ATmega328P: BOOTRST is written as given.
    {"328P: Arduino boot-loader DE as given", Mega328P(), 1, 0xDE, 0xDE},
    {"328P: high FF keeps SPIEN programmed", Mega328P(), 1, 0xFF, 0xDF},
    {"328P: high 00 keeps RSTDISBL and DWEN unprogrammed", Mega328P(), 1, 0x00, 0xC0},
    {"328P: low as given", Mega328P(), 0, 0x00, 0x00},
    {"328P: extended as given", Mega328P(), 2, 0x05, 0x05},
    // ATtiny13: SPIEN is bit 7 of the low fuse.
    {"tiny13: low FF keeps SPIEN programmed", Tiny13(), 0, 0xFF, 0x7F},
    {"tiny13: low 6A as given", Tiny13(), 0, 0x6A, 0x6A},
    {"tiny13: high 00 keeps RSTDISBL and DWEN unprogrammed", Tiny13(), 1, 0x00, 0x09},
    {"tiny13: high FF as given (the classic forcing would clear bit 5)", Tiny13(), 1, 0xFF, 0xFF},
    {"tiny13: a fuse the chip lacks is sent as given", Tiny13(), 2, 0x00, 0x00},
    // ATmega16: only SPIEN to keep; JTAGEN and OCDEN are the user's.
    {"mega16: high FF keeps SPIEN programmed", Mega16(), 1, 0xFF, 0xDF},
    {"mega16: high 00 as given", Mega16(), 1, 0x00, 0x00},
};

class FuseGuard : public LinkTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        SelectedFuseLayout = GetParam().Layout;
    }
    void TearDown() override {
        SelectedFuseLayout.reset();
        LinkTest::TearDown();
    }
};

TEST_P(FuseGuard, SendsTheGuardedValue) {
    const GuardCase& c = GetParam();
    EXPECT_EQ(FuseValueWritten(Host.Session(), c.Given, c.Fuse), c.Sent);

    static constexpr std::uint8_t WriteOpcode[] = {0xA0, 0xA8, 0xA4};
    Host.InProgMode = true;
    ASSERT_TRUE(OpenLink(SerialLine, Host.Port));
    EXPECT_TRUE(WriteFuse(Host, c.Given, c.Fuse));
    const std::vector<Instruction> expected{{0xAC, WriteOpcode[c.Fuse], 0x00, c.Sent}};
    EXPECT_EQ(Line.Commands(), expected);
}

// What the fuse question and the bits window explain: exactly the bits the guard altered, each
// as it is sent.
TEST_P(FuseGuard, ItsChangesAreTheBitsItAltered) {
    const GuardCase& c = GetParam();
    unsigned altered = 0;
    for (const FuseGuardChange& change : FuseGuardChanges(c.Layout ? &*c.Layout : nullptr, c.Given, c.Fuse)) {
        altered |= 1u << change.Bit;
        EXPECT_EQ(((c.Sent >> change.Bit) & 1) == 0, change.KeptProgrammed) << change.Bit;
    }
    EXPECT_EQ(altered, static_cast<unsigned>(c.Given ^ c.Sent));
}

INSTANTIATE_TEST_SUITE_P(Link, FuseGuard, ::testing::ValuesIn(GuardCases));

TEST(FuseGuardChanges, NameEachKeptBitAndWhy) {
    auto described = [](const std::vector<FuseGuardChange>& changes) {
        std::vector<std::tuple<int, std::string, bool, FuseGuardReason>> list;
        for (const FuseGuardChange& c : changes) list.emplace_back(c.Bit, c.Name, c.KeptProgrammed, c.Reason);
        return list;
    };
    using Row = std::tuple<int, std::string, bool, FuseGuardReason>;
    const FuseLayout mega = Mega328P();
    EXPECT_EQ(described(FuseGuardChanges(&mega, 0x00, 1)),
              (std::vector<Row>{{7, "RSTDISBL", false, FuseGuardReason::ResetPin},
                                {6, "DWEN", false, FuseGuardReason::DebugWire}}));
    EXPECT_EQ(described(FuseGuardChanges(&mega, 0xFF, 1)),
              (std::vector<Row>{{5, "SPIEN", true, FuseGuardReason::SerialProgramming}}));
    EXPECT_TRUE(FuseGuardChanges(&mega, 0xD9, 1).empty());
    const FuseLayout tiny = Tiny13();
    EXPECT_EQ(described(FuseGuardChanges(&tiny, 0xFF, 0)),
              (std::vector<Row>{{7, "SPIEN", true, FuseGuardReason::SerialProgramming}}));
    EXPECT_EQ(described(FuseGuardChanges(nullptr, 0xFE, 1)),
              (std::vector<Row>{{5, "", true, FuseGuardReason::UnknownLayout},
                                {0, "", false, FuseGuardReason::UnknownLayout}}));
    EXPECT_TRUE(FuseGuardChanges(nullptr, 0x00, 0).empty());
}

TEST(FuseValueWritten, AFuseNumberOutsideTheThreeIsGivenBack) {
    const ProgramWideSession session;
    SelectedFuseLayout = Tiny13();
    EXPECT_EQ(FuseValueWritten(session, 0xFF, 3), 0xFF);
    EXPECT_EQ(FuseValueWritten(session, 0x00, -1), 0x00);
    SelectedFuseLayout.reset();
    EXPECT_EQ(FuseValueWritten(session, 0x00, 3), 0x00);
}

}  // namespace
