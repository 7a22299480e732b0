// Fuse instruction forms as Device.ini writes them: parsed, refused when they are not forms,
// and turned into the bytes sent and the byte an answer holds.
#include "device/DeviceParams.h"
#include "device/FuseForms.h"

#include "platform/IniFile.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Use = FuseForm::Use;

TEST(FuseForms, TheClassicFormsAreTheUsualInstructions)
{
    const std::uint32_t reads[] = {0x50000000, 0x58080000, 0x50080000};
    const std::uint32_t writes[] = {0xACA00000, 0xACA80000, 0xACA40000};
    for (int fuse = 0; fuse < 3; ++fuse) {
        SCOPED_TRACE(fuse);
        const FuseForm read = FuseForm::ClassicRead(fuse);
        const FuseForm write = FuseForm::ClassicWrite(fuse);
        EXPECT_EQ(read.Instruction(0), reads[fuse]);
        EXPECT_EQ(read.AnswerBits(), 0x000000FFu);
        EXPECT_EQ(read.ValueOf(0x1234565A), 0x5A);
        EXPECT_EQ(write.Instruction(0x5A), writes[fuse] | 0x5A);
        EXPECT_EQ(write.CarriedBits(), 0xFF);
    }
}

// The AT90S4433 takes five bits in the second byte; the AT90S8535 reads SPIEN and FSTRT from
// bits 5 and 0 of the answer and writes FSTRT in bit 0 of the second byte, while its fuse byte
// has them at bits 1 and 2.
TEST(FuseForms, TheClassicAt90sPartsCarryTheirBitsWhereTheirDataSheetsSay)
{
    const auto write4433 = FuseForm::Parse("1010 1100 101i iiii xxxx xxxx xxxx xxxx", Use::Write);
    ASSERT_TRUE(write4433);
    EXPECT_EQ(write4433->Instruction(0xFA), 0xACBA0000u);
    EXPECT_EQ(write4433->Instruction(0xE0), 0xACA00000u);
    EXPECT_EQ(write4433->CarriedBits(), 0x1F);

    const auto read8535 = FuseForm::Parse("0101 1000 xxxx xxxx xxxx xxxx xxBx xxxC", Use::Read);
    const auto write8535 = FuseForm::Parse("1010 1100 1011 111C xxxx xxxx xxxx xxxx", Use::Write);
    ASSERT_TRUE(read8535 && write8535);
    EXPECT_EQ(read8535->Instruction(0), 0x58000000u);
    EXPECT_EQ(read8535->AnswerBits(), 0x21u);
    // Lock bits programmed (7, 6), SPIEN programmed (5), FSTRT programmed (0): bits 1 and 2.
    EXPECT_EQ(read8535->ValueOf(0x1E), 0xF9);
    EXPECT_EQ(read8535->ValueOf(0xDF), 0xFD) << "FSTRT unprogrammed";
    EXPECT_EQ(read8535->ValueOf(0xFF), 0xFF) << "bits not carried read 1";
    EXPECT_EQ(write8535->Instruction(0xFB), 0xACBE0000u) << "FSTRT programmed";
    EXPECT_EQ(write8535->Instruction(0x04), 0xACBF0000u);
    EXPECT_EQ(write8535->CarriedBits(), 0x04);
}

TEST(FuseForms, TextsThatAreNotFormsAreRefused)
{
    struct Case {
        const char* Text;
        Use Kind;
    };
    const Case cases[] = {
        {"1010 1100 1010 0000 xxxx xxxx iiii iii", Use::Write},     // 31 places
        {"1010 1100 1010 0000 xxxx xxxx iiii iiii 0", Use::Write},  // 33 places
        {"1010 1100 1010 0000 xxxx xxxx iiii iiiz", Use::Write},    // an unknown character
        {"1010 1100 1010 0000 xxxx xxxx oooo oooo", Use::Write},    // o in a write
        {"0101 0000 0000 0000 xxxx xxxx iiii iiii", Use::Read},     // i in a read
        {"1010 1100 1010 000i xxxx xxxx iiii iiii", Use::Write},    // nine data bits
        {"1010 1100 1011 111A xxxx xxxx xxxx xxxA", Use::Write},    // a bit named twice
        {"1010 1100 1011 111A xxxx xxxx xxxx xxxi", Use::Write},    // letters and i mixed
        {"$AC,$A0", Use::Write},
        {"", Use::Read},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(FuseForm::Parse(c.Text, c.Kind)) << c.Text;
}

TEST(FuseForms, DeviceIniGivesFormsNoneOrTheClassicOnes)
{
    ScratchDirectory scratch;
    const auto path = scratch.File("Device.ini");
    std::ofstream(path) << "[Forms]\n"
                           "writefuselow=1010 1100 101i iiii xxxx xxxx xxxx xxxx\n"
                           "ReadFuseHigh=0\nWriteFuseHigh=none\n"
                           "[Classic]\nCodeMemory=1024\n"
                           "[Damaged]\nReadFuseExtended=0101 0000\n";
    const IniFile ini(path);

    const TDeviceParams forms = LoadDeviceSection(ini, "Forms");
    EXPECT_EQ(forms.FuseForms.Write[0], FuseForm::Parse("1010 1100 101i iiii xxxx xxxx xxxx xxxx", Use::Write));
    EXPECT_EQ(forms.FuseForms.Read[0], FuseForm::ClassicRead(0));
    EXPECT_FALSE(forms.FuseForms.Read[1]);
    EXPECT_FALSE(forms.FuseForms.Write[1]);
    EXPECT_EQ(forms.FuseForms.Write[2], FuseForm::ClassicWrite(2));
    EXPECT_EQ(DeviceRefusal(forms), std::nullopt);

    EXPECT_EQ(LoadDeviceSection(ini, "Classic").FuseForms, DeviceFuseForms{});

    const TDeviceParams damaged = LoadDeviceSection(ini, "Damaged");
    EXPECT_EQ(damaged.FuseFormProblem, "ReadFuseExtended=0101 0000");
    EXPECT_EQ(DeviceRefusal(damaged), std::optional<std::string>(DeviceFuseFormRefusalMessage));
}

}  // namespace
