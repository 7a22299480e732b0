// Every command on every shipped device through an FTDI adapter in synchronous bit-bang mode:
// the FTDI line backend on a fake FTDI chip wired to the virtual chip. Afterwards the adapter
// is back in UART mode and released, the chip out of reset, and no pin ever changed MOSI
// together with a rising SCK. An adapter pulled out during a Program fails the command.
#include <algorithm>
#include <memory>

#include "CommandFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "link/FtdiAdapters.h"
#include "link/FtdiLineBackend.h"
#include "link/IspInstructions.h"
#include "link/SerialLine.h"
#include "tests/support/FakeFtdiChip.h"
#include "tests/support/ShippedDevices.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

class FtdiCommandsTest : public CommandTest {
public:
    // The device's chip behind an FTDI adapter; the Simulator port stays unrouted.
    void UseAdapter(const std::string& device) {
        SelectDevice(device);
        Fake = std::make_unique<FakeFtdiChip>(Chip(), &Clock);
        Backend = std::make_unique<FtdiLineBackend>(*Fake);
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
    }

    std::unique_ptr<FakeFtdiChip> Fake;
    std::unique_ptr<FtdiLineBackend> Backend;
};

class FtdiEveryDeviceTest : public FtdiCommandsTest, public ::testing::WithParamInterface<std::string> {};

// A little of each memory written, so that the write stays short, and each whole memory read
// through the adapter once: in the designed sequence every bit is a round trip of its own, and
// the shipped devices hold 2.5 MB of flash between them. Verify and the blank check find their
// difference early; the default Program below runs the full blank check and verify.
TEST_P(FtdiEveryDeviceTest, EveryCommandWorksThroughTheAdapter) {
    UseAdapter(GetParam());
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

    if (Chip().Chip().Fuses == FuseStyle::Standard) {  // the AT90S parts have fuse instructions of their own
        const std::uint8_t fuse = static_cast<std::uint8_t>(Chip().Fuses()[0] ^ 0x01);
        EXPECT_TRUE(WriteFuse(Host, fuse, 0));
        EXPECT_EQ(ReadFuse(Host, 0), fuse);
    }
    if (DeviceParams.WriteLockBit != 0) {
        EXPECT_TRUE(WriteLockBits(Host, 1));
        EXPECT_NE(Chip().LockBits() & 0x03, 0x03);
    }

    EXPECT_EQ(DeviceEraseCommand(Host).Message, "Device Erased");
    EXPECT_TRUE(AllErased(Chip().Flash()));
    ExpectAdapterReleased();
}

INSTANTIATE_TEST_SUITE_P(ShippedDevices, FtdiEveryDeviceTest, ::testing::ValuesIn(ShippedDeviceNames()));

TEST_F(FtdiCommandsTest, TheDefaultProgramChecksBlankAndVerifiesThroughTheAdapter) {
    UseAdapter("ATmega328P");
    FillPattern(CodeBuffer, 61);
    FillPattern(DataBuffer, 62);
    FillPattern(Chip().Flash(), 63);
    EXPECT_EQ(ProgramCommand(Host).Message, "Program End");
    EXPECT_EQ(Chip().Flash(), CodeBuffer);
    EXPECT_EQ(Chip().Eeprom(), DataBuffer);
    ExpectAdapterReleased();
}

TEST_F(FtdiCommandsTest, AnAdapterPulledOutDuringProgramFailsTheCommand) {
    UseAdapter("ATmega8");
    FillPattern(CodeBuffer, 51);
    // Half of the 3.6 million bytes a full Program sends: in the code memory's write, after
    // the signature, erase and blank check.
    Fake->UnplugAfterBytes(1'800'000);
    const CommandOutcome outcome = ProgramCommand(Host);
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_NE(outcome.Message, "Program End");
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_FALSE(Host.InProgMode);
    ExpectAdapterReleased();
    EXPECT_NE(Chip().Flash(), CodeBuffer);
}

}  // namespace
