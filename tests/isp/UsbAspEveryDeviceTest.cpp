// The USBasp channel over the firmware model for every shipped device, driven as the ISP chip
// access will drive it (a small driver of the test's own): programming mode, the signature by
// transmit, an erase, flash and EEPROM written and read back in blocks where the channel offers
// them (at the start of each memory, across a partly written page, and at its end), fuses and
// lock bits by transmit. Afterwards the USBasp has let go of the chip and of the USB device, the
// chip lost no write to a busy period, and no transfer ran out of time.
#include <gtest/gtest.h>

#include <algorithm>

#include "IspTestDriver.h"
#include "UsbAspRig.h"
#include "device/DeviceInstructions.h"
#include "tests/support/ShippedDevices.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t count, unsigned seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + seed * 11 + (i >> 8)) % 0xFE);  // never 0xFF
    return bytes;
}

// The regions of a memory a test writes: from its start over two pages and a part of a third,
// and its last two pages (or bytes, where it has no pages).
std::vector<std::pair<std::uint32_t, std::size_t>> Regions(std::uint32_t size, std::uint32_t page) {
    const std::uint32_t unit = std::max<std::uint32_t>(page, 8);
    const std::size_t head = std::min<std::size_t>(size, 2 * unit + unit / 2 + 1);
    return {{0, head}, {size - 2 * unit, 2 * unit}};
}

class UsbAspEveryDeviceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(UsbAspEveryDeviceTest, EveryOperationReachesTheChip) {
    UsbAspRig rig(GetParam());
    const TDeviceParams& device = rig.S.Device;
    IspTestDriver driver(rig.Channel, device);
    // Something to erase.
    rig.Chip.Flash()[0] = 0x00;
    if (!rig.Chip.Eeprom().empty()) rig.Chip.Eeprom()[0] = 0x00;

    ASSERT_EQ(rig.Enter(), Outcome::Done);
    EXPECT_EQ(rig.Channel.Found().SckOption, 9) << "a chip on its 1 MHz factory clock gets 187.5 kHz";
    EXPECT_FALSE(rig.Channel.Found().AtSlowestSck);

    ASSERT_EQ(driver.ReadSignature(), std::optional<std::uint32_t>(static_cast<std::uint32_t>(device.Signature)));
    ASSERT_TRUE(driver.Erase());
    EXPECT_TRUE(std::all_of(rig.Chip.Flash().begin(), rig.Chip.Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));

    unsigned seed = 1;
    for (const auto& [address, count] :
         Regions(static_cast<std::uint32_t>(device.CodeMemory), static_cast<std::uint32_t>(device.CodePageSize))) {
        const std::vector<std::uint8_t> bytes = Pattern(count, seed++);
        ASSERT_TRUE(driver.Write(Memory::Code, address, bytes)) << "flash at " << address;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rig.Chip.Flash().begin() + address)) << "flash at " << address;
        EXPECT_EQ(driver.Read(Memory::Code, address, static_cast<int>(count)), std::optional(bytes));
    }
    if (device.DataMemory > 0) {
        for (const auto& [address, count] : Regions(static_cast<std::uint32_t>(device.DataMemory), 0)) {
            const std::vector<std::uint8_t> bytes = Pattern(count, seed++);
            ASSERT_TRUE(driver.Write(Memory::Data, address, bytes)) << "EEPROM at " << address;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rig.Chip.Eeprom().begin() + address));
            EXPECT_EQ(driver.Read(Memory::Data, address, static_cast<int>(count)), std::optional(bytes));
        }
    }

    // A fuse bit the chip has and serial programming may change, flipped.
    const ChipDescription& chip = rig.Chip.Chip();
    for (int fuse = 0; fuse < chip.FuseCount; ++fuse) {
        if (!DeviceCanWriteFuse(device, fuse)) continue;
        const FuseForm& form = *device.FuseForms.Write[static_cast<std::size_t>(fuse)];
        // The AT90S parts keep five fuse bits (the AT90S4433) or one (the AT90S8535's FSTRT).
        const std::uint8_t has = chip.Fuses == FuseStyle::At90s4433   ? 0x1F
                                 : chip.Fuses == FuseStyle::At90s8535 ? 0x01
                                                                      : chip.FuseBitsPresent[fuse];
        const std::uint8_t free = static_cast<std::uint8_t>(has & ~chip.SerialFixedFuseBits[fuse] & form.CarriedBits());
        if (free == 0) continue;
        const std::uint8_t bit = static_cast<std::uint8_t>(free & -free);
        const std::uint8_t value = static_cast<std::uint8_t>(rig.Chip.Fuses()[fuse] ^ bit);
        ASSERT_TRUE(driver.WriteFuse(fuse, value)) << "fuse " << fuse;
        EXPECT_EQ(rig.Chip.Fuses()[fuse] & bit, value & bit) << "fuse " << fuse;
        if (const std::optional<std::uint8_t> read = driver.ReadFuse(fuse)) {
            const std::uint8_t carried = device.FuseForms.Read[static_cast<std::size_t>(fuse)]->CarriedBits();
            EXPECT_EQ(*read & bit & carried, value & bit & carried) << "fuse " << fuse;
        }
    }
    if (device.WriteLockBit != 0) {
        ASSERT_TRUE(driver.WriteLockLevel(1));
        EXPECT_EQ(rig.Chip.LockBits() & 0x03, 0x02);
        if (DeviceCanReadLockBits(device)) {
            EXPECT_EQ(driver.ReadLockBits(), std::optional<std::uint8_t>(0x02));
        }
    }

    // Where the channel offers blocks, the firmware did the memory's work itself.
    const IspChannelTraits traits = rig.Channel.Traits();
    const auto requests = rig.Firmware.Counters().Requests;
    EXPECT_EQ(requests.count(UsbAspWriteFlash) > 0 && requests.count(UsbAspReadFlash) > 0, traits.BlockFlash);
    EXPECT_EQ(requests.count(UsbAspWriteEeprom) > 0 && requests.count(UsbAspReadEeprom) > 0, traits.BlockEeprom);

    EXPECT_FALSE(rig.Channel.Failed());
    rig.Channel.Leave();
    EXPECT_FALSE(rig.Channel.ResetMayBeHeld());
    EXPECT_FALSE(rig.Chip.IsOpen()) << "the USBasp lets go of the chip's pins";
    EXPECT_FALSE(rig.Chip.InProgrammingMode());
    EXPECT_EQ(rig.Bus.OpenDevices(), 0);
    EXPECT_EQ(rig.Chip.Counters().LostWrites, 0u);
    EXPECT_EQ(rig.Chip.Counters().OrderViolations, 0u);
    EXPECT_EQ(rig.Firmware.Counters().MissedPulses, 0u);
    EXPECT_EQ(rig.Firmware.Counters().TimedOutTransfers, 0u);
}

INSTANTIATE_TEST_SUITE_P(Shipped, UsbAspEveryDeviceTest, ::testing::ValuesIn(ShippedDeviceNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
