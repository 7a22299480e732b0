// The compiled-in catalogue against the device reference facts, and chips modelled on a
// Device.ini record for devices the catalogue lacks.
#include <gtest/gtest.h>


#include "ChipOnPins.h"
#include "device/FuseLayout.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "tests/support/DeviceFacts.h"
#include "tests/support/ShippedDevices.h"

namespace {

std::uint32_t Number(const DeviceFactsRow& row, const char* column) {
    return static_cast<std::uint32_t>(std::stoul(row.at(column)));
}

TEST(ChipCatalogue, HoldsEveryChipThatDeviceIniShips) {
    for (const std::string& name : ShippedDeviceNames()) EXPECT_TRUE(FindCatalogueChip(name).has_value()) << name;
    EXPECT_EQ(CatalogueChips().size(), ShippedDeviceNames().size());
}

TEST(ChipCatalogue, FindsNamesWithoutRegardToCase) {
    ASSERT_TRUE(FindCatalogueChip("atmega328p").has_value());
    EXPECT_EQ(FindCatalogueChip("atmega328p")->Name, "ATmega328P");
    EXPECT_FALSE(FindCatalogueChip("ATmega328PB").has_value());
    EXPECT_FALSE(FindCatalogueChip("").has_value());
}

TEST(ChipCatalogue, AgreesWithTheDeviceFacts) {
    ASSERT_FALSE(DeviceFacts().empty()) << "tests/support/avr-devices.csv missing";
    for (const ChipDescription& chip : CatalogueChips()) {
        SCOPED_TRACE(chip.Name);
        ASSERT_EQ(DeviceFacts().count(chip.Name), 1u);
        const DeviceFactsRow& row = DeviceFacts().at(chip.Name);
        EXPECT_EQ(std::vector<std::uint8_t>(chip.Signature.begin(), chip.Signature.end()), FactBytes(row.at("signature")));
        EXPECT_EQ(chip.FlashSize, Number(row, "flash_size"));
        EXPECT_EQ(chip.FlashPageSize, Number(row, "flash_page_size"));
        EXPECT_EQ(chip.EepromSize, Number(row, "eeprom_size"));
        EXPECT_EQ(chip.EepromPageSize, Number(row, "eeprom_page_size"));
        EXPECT_EQ(chip.FlashWriteUs, Number(row, "flash_max_write_delay_us"));
        EXPECT_EQ(chip.EepromWriteUs, Number(row, "eeprom_max_write_delay_us"));
        EXPECT_EQ(chip.ChipEraseUs, Number(row, "chip_erase_delay_us"));
        EXPECT_EQ(chip.HasPollReady, row.at("poll_rdybsy") == "1");
        EXPECT_EQ(chip.HasExtendedAddress, !row.at("load_ext_addr").empty());
        EXPECT_EQ(chip.HasExtendedAddress, chip.FlashSize > 128u * 1024u);
        EXPECT_EQ(chip.FuseCount, Number(row, "fuse_bytes"));
        auto pollValues = [](const std::string& text) {
            std::vector<std::uint8_t> values = FactBytes(text);
            return values.empty() ? std::vector<std::uint8_t>{0xFF, 0xFF} : values;
        };
        EXPECT_EQ(std::vector<std::uint8_t>(chip.FlashPollValues.begin(), chip.FlashPollValues.end()),
                  pollValues(row.at("flash_readback")));
        EXPECT_EQ(std::vector<std::uint8_t>(chip.EepromPollValues.begin(), chip.EepromPollValues.end()),
                  pollValues(row.at("eeprom_readback")));
        // Modern parts take the lock bits in the fourth byte, classic ones in the second.
        std::string lockLayout = row.at("write_lock_bits");
        std::erase(lockLayout, ' ');
        ASSERT_EQ(lockLayout.size(), 32u);
        const bool modern = lockLayout.substr(24).find('i') != std::string::npos;
        EXPECT_EQ(chip.Lock, modern ? LockStyle::Modern : LockStyle::Classic);
        if (!modern) {
            EXPECT_EQ(lockLayout[15 - chip.LockWriteShift], 'i') << "LB1";
            EXPECT_EQ(lockLayout[14 - chip.LockWriteShift], 'i') << "LB2";
        }
        EXPECT_EQ(chip.Fuses == FuseStyle::Standard, row.at("fuse_instr_std") == "1" && chip.FuseCount > 0);
    }
}

// Two sources that must agree: SPIEN as the data sheets place it in the catalogue, and as the
// fuse bits generated from avr-libc place it (what the link's guard keeps programmed).
TEST(ChipCatalogue, KeepsSpienWhereTheFuseBitsFileHasIt) {
    const IniFile fuseBits(std::string(PELORIX_SOURCE_DIR) + "/resources/FuseBits.ini");
    int checked = 0;
    for (const ChipDescription& chip : CatalogueChips()) {
        if (chip.Fuses != FuseStyle::Standard) continue;
        SCOPED_TRACE(chip.Name);
        const std::int32_t signature = chip.Signature[0] | chip.Signature[1] << 8 | chip.Signature[2] << 16;
        const FuseLayoutLookup lookup = FindFuseLayout(fuseBits, chip.Name, signature);
        ASSERT_TRUE(lookup.Layout);
        const auto spien = lookup.Layout->Find("SPIEN");
        ASSERT_TRUE(spien);
        std::array<std::uint8_t, 3> expected{};
        expected[static_cast<std::size_t>(spien->Fuse)] = static_cast<std::uint8_t>(1u << spien->Bit);
        EXPECT_EQ(chip.SerialFixedFuseBits, expected);
        ++checked;
    }
    EXPECT_GT(checked, 35);
}

TEST(ChipCatalogue, ChipModelledOnADeviceRecord) {
    TDeviceParams params;  // the built-in AT90S1200
    ChipDescription plain = ChipFromDeviceParams("Unknown", params);
    EXPECT_EQ(plain.Name, "Unknown");
    EXPECT_EQ(plain.Signature, (std::array<std::uint8_t, 3>{0x1E, 0x90, 0x01}));
    EXPECT_EQ(plain.FlashSize, 1024u);
    EXPECT_EQ(plain.EepromSize, 64u);
    EXPECT_EQ(plain.FlashPageSize, 0u);
    EXPECT_FALSE(plain.HasPollReady);
    EXPECT_EQ(plain.Lock, LockStyle::Classic);
    EXPECT_EQ(plain.FlashWriteUs, 4000u);
    EXPECT_EQ(plain.ChipEraseUs, 8000u);

    params.CodeMemory = 0x40000;
    params.CodePageSize = 256;
    params.DataPageSize = 8;
    params.Polling = 0xF0;
    params.WriteLockBit = 0xE0AC;
    params.Signature = 0x01981E;
    ChipDescription paged = ChipFromDeviceParams("Big", params);
    EXPECT_EQ(paged.FlashPageSize, 256u);
    EXPECT_EQ(paged.EepromPageSize, 8u);
    EXPECT_TRUE(paged.HasPollReady);
    EXPECT_TRUE(paged.HasExtendedAddress);
    EXPECT_EQ(paged.Lock, LockStyle::Modern);

    params.WriteProgramPage = 0;  // a page size without the page write: byte by byte
    params.CodeMemory = -5;
    params.DataMemory = 0x7FFFFFFF;
    params.WriteLockBit = 0;
    ChipDescription odd = ChipFromDeviceParams("Odd", params);
    EXPECT_EQ(odd.FlashPageSize, 0u);
    EXPECT_EQ(odd.FlashSize, 0u);
    EXPECT_EQ(odd.EepromSize, MaxModelledMemory);
    EXPECT_EQ(odd.Lock, LockStyle::None);
}

TEST(ChipCatalogue, AModelledChipSpeaksTheRecordsInstructions) {
    TDeviceParams params;
    params.Signature = 0x01231E;
    params.ProgramEnable = 0x53AC;
    params.ReadProgram = 0x21;  // odd codes, to show they come from the record
    params.WriteProgram = 0x41;
    params.CodePageSize = 32;
    params.WriteProgramPage = 0x4E;
    params.Polling = 0xF0;
    VirtualClock clock;
    VirtualTarget chip(ChipFromDeviceParams("Custom", params), clock);
    SpiMaster spi(chip);
    ASSERT_TRUE(spi.Begin());
    ASSERT_TRUE(spi.Enable());
    EXPECT_EQ(spi.Read(0x30, 0x00, 0x01), 0x23);
    spi.Instruction(0x41, 0x00, 0x02, 0x5A);
    spi.Instruction(0x49, 0x00, 0x02, 0xA5);
    spi.Instruction(0x4E, 0x00, 0x00, 0x00);
    EXPECT_EQ(spi.Read(0xF0, 0x00, 0x00) & 1, 1);
    clock.Advance(4000);
    EXPECT_EQ(spi.Read(0xF0, 0x00, 0x00) & 1, 0);
    EXPECT_EQ(spi.Read(0x21, 0x00, 0x02), 0x5A);
    EXPECT_EQ(spi.Read(0x29, 0x00, 0x02), 0xA5);
    EXPECT_NE(spi.Read(0x20, 0x00, 0x02), 0x5A) << "the usual read code is not this chip's";
}

}  // namespace
