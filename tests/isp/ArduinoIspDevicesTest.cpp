// Every shipped device through an Arduino as ISP on the modelled sketch: in step with boards
// with and without auto-reset, the signature by UNIVERSAL, the chip erase, the flash and EEPROM
// written and read back (in pages where the sketch pages them), the fuses and the lock.
#include <tuple>

#include "ArduinoIspFixture.h"
#include "device/DeviceInstructions.h"
#include "tests/support/ShippedDevices.h"

namespace {

class EveryShippedDevice : public ArduinoIspTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EveryShippedDevice, EveryCommandThroughTheSketch) {
    Make(GetParam());
    VirtualTarget& chip = Board().Target();
    ASSERT_EQ(Enter(), Outcome::Done);

    const IspChannelTraits traits = Channel->Traits();
    EXPECT_EQ(traits.AnswerBits, FourthByteAnswer) << "UNIVERSAL answers its fourth byte only";
    EXPECT_EQ(traits.MaxBlock, 256);
    EXPECT_FALSE(traits.LineDiagnosis);
    const std::int32_t page = Device.CodePageSize;
    EXPECT_EQ(traits.BlockFlash, page == 32 || page == 64 || page == 128 || page == 256);

    const Result<std::uint32_t> signature = Driver->Signature();
    ASSERT_TRUE(signature);
    EXPECT_EQ(*signature, static_cast<std::uint32_t>(Device.Signature) & 0xFFFFFF);

    std::fill(chip.Flash().begin(), chip.Flash().end(), 0x00);
    std::fill(chip.Eeprom().begin(), chip.Eeprom().end(), 0x00);
    ASSERT_EQ(Driver->Erase(), Outcome::Done);
    EXPECT_EQ(std::count(chip.Flash().begin(), chip.Flash().end(), 0xFF), Device.CodeMemory);
    EXPECT_EQ(std::count(chip.Eeprom().begin(), chip.Eeprom().end(), 0xFF), Device.DataMemory);

    const std::vector<std::uint8_t> flash = RandomBytes(static_cast<std::size_t>(Device.CodeMemory), 1);
    const std::vector<std::uint8_t> eeprom = RandomBytes(static_cast<std::size_t>(Device.DataMemory), 2);
    ASSERT_EQ(Driver->Write(Memory::Code, flash), Outcome::Done);
    ASSERT_EQ(Driver->Write(Memory::Data, eeprom), Outcome::Done);
    EXPECT_TRUE(chip.Flash() == flash) << "the chip holds the image where it belongs";
    EXPECT_TRUE(chip.Eeprom() == eeprom);
    std::vector<std::uint8_t> readFlash(flash.size()), readEeprom(eeprom.size());
    ASSERT_EQ(Driver->Read(Memory::Code, readFlash), Outcome::Done);
    ASSERT_EQ(Driver->Read(Memory::Data, readEeprom), Outcome::Done);
    EXPECT_TRUE(readFlash == flash);
    EXPECT_TRUE(readEeprom == eeprom);

    // Each fuse of the chip that can be written and read: a new value on the bits both forms
    // carry and serial programming may change, read back.
    for (int fuse = 0; fuse < chip.Chip().FuseCount; ++fuse) {
        const auto& readForm = Device.FuseForms.Read[static_cast<std::size_t>(fuse)];
        const auto& writeForm = Device.FuseForms.Write[static_cast<std::size_t>(fuse)];
        if (!readForm || !writeForm) continue;
        SCOPED_TRACE(fuse);
        const Result<std::uint8_t> before = Driver->ReadFuse(fuse);
        ASSERT_TRUE(before);
        const std::uint8_t both = readForm->CarriedBits() & writeForm->CarriedBits() &
                                  static_cast<std::uint8_t>(~chip.Chip().SerialFixedFuseBits[static_cast<std::size_t>(fuse)]);
        ASSERT_NE(both, 0);
        const std::uint8_t value = static_cast<std::uint8_t>(*before ^ both);
        ASSERT_EQ(Driver->WriteFuse(fuse, value), Outcome::Done);
        const Result<std::uint8_t> after = Driver->ReadFuse(fuse);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after & both, value & both);
    }

    if (Device.WriteLockBit != 0) {
        ASSERT_EQ(Driver->WriteLockLevel(1), Outcome::Done);
        EXPECT_EQ(chip.LockBits() & 0x03, 0x02) << "LB1 programmed";
        if (DeviceCanReadLockBits(Device)) {
            const Result<std::uint8_t> lock = Driver->ReadLockBits();
            ASSERT_TRUE(lock);
            EXPECT_EQ(*lock, 0x02);
        }
    }

    Channel->Leave();
    EXPECT_FALSE(Channel->ResetMayBeHeld());
    EXPECT_FALSE(Board().InProgrammingMode());
    EXPECT_FALSE(chip.InProgrammingMode()) << "the chip runs again";
}

INSTANTIATE_TEST_SUITE_P(ArduinoIsp, EveryShippedDevice, ::testing::ValuesIn(ShippedDeviceNames()));

// In step with every device's board, whether DTR resets it or not.
class EveryDeviceEitherBoard : public ArduinoIspTest,
                               public ::testing::WithParamInterface<std::tuple<std::string, bool>> {};

TEST_P(EveryDeviceEitherBoard, InStepAndTheSignatureRead) {
    const auto& [device, autoReset] = GetParam();
    ArduinoBoardSetup setup;
    setup.AutoReset = autoReset;
    Make(device, setup);
    ASSERT_EQ(Enter(), Outcome::Done);
    EXPECT_EQ(Board().Counters().Resets, autoReset ? 1u : 0u);
    const Result<std::uint32_t> signature = Driver->Signature();
    ASSERT_TRUE(signature);
    EXPECT_EQ(*signature, static_cast<std::uint32_t>(Device.Signature) & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(ArduinoIsp, EveryDeviceEitherBoard,
                         ::testing::Combine(::testing::ValuesIn(ShippedDeviceNames()), ::testing::Bool()));

}  // namespace
