// Every chip-access operation on the virtual chip of every shipped UPDI part that this program
// programs (NVM controller versions 0 and 2), at a baud rate of the default UPDI clock and at one
// that needs the fastest.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdiFixture.h"
#include "sim/UpdiWire.h"

namespace {

struct Case {
    std::string Device;
    int Baud;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const DeviceRecord& record : ShippedUpdiRecords())
        if (record.Updi->NvmVersion == 0 || record.Updi->NvmVersion == 2)
            for (int baud : {115200, 460800}) cases.push_back({record.Name, baud});
    return cases;
}

class UpdiOperations : public ::testing::TestWithParam<Case> {};

TEST_P(UpdiOperations, EveryOperationReachesTheChipAsTheRecordSays)
{
    const Case& c = GetParam();
    UpdiBench bench(c.Device, c.Baud);
    ASSERT_NE(bench.Chip, nullptr);
    UpdiVirtualChip& chip = *bench.Chip;
    UpdiChipAccess& access = *bench.Access;
    const DeviceRecord& record = access.Device();
    ChipHost& host = bench.Host;

    const ChipAbilities can = access.Can();
    EXPECT_TRUE(can.CanRead(Memory::Code) && can.CanWrite(Memory::Code) && can.CanRead(Memory::SignatureRow));
    EXPECT_FALSE(can.CanWrite(Memory::SignatureRow));

    ASSERT_EQ(access.Begin(host), Outcome::Done) << DiagnosisMessageFor(host);
    EXPECT_TRUE(bench.Host.Held);
    EXPECT_TRUE(chip.InNvmProgramming());
    // The UPDI clock is raised only where the rate needs it.
    EXPECT_EQ(chip.UpdiClockSelect(), c.Baud > 225000 ? updisim::Clock16MHz : updisim::Clock4MHz);

    const auto signature = access.ReadSignature(host);
    ASSERT_TRUE(signature.Ok());
    EXPECT_EQ(static_cast<std::int32_t>(*signature), record.Signature);

    // Flash: erase, write with the erase known, verify, read back.
    ASSERT_EQ(access.Erase(host), Outcome::Done);
    const MemoryInfo& flash = *record.Find(Memory::Code);
    std::vector<std::uint8_t> image = PatternBytes(flash.Size, flash.Size + c.Baud);
    // A blank page in the middle is skipped after an erase, and still reads erased.
    std::fill_n(image.begin() + flash.PageSize, flash.PageSize, 0xFF);
    ASSERT_EQ(access.WriteMemory(host, Memory::Code, image.data(), static_cast<int>(image.size()), [] { return true; }),
              Outcome::Done)
        << DiagnosisMessageFor(host);
    EXPECT_EQ(chip.Flash(), image);
    EXPECT_EQ(access.VerifyMemory(host, Memory::Code, image.data(), static_cast<int>(image.size())), Outcome::Done);
    std::vector<std::uint8_t> read(image.size(), 0);
    EXPECT_EQ(access.ReadMemory(host, Memory::Code, read.data(), static_cast<int>(read.size())), Outcome::Done);
    EXPECT_EQ(read, image);

    // Flash again without an erase: every page is erased and written as it goes.
    std::vector<std::uint8_t> second = PatternBytes(flash.PageSize * 3, 7);
    ASSERT_EQ(access.WriteMemory(host, Memory::Code, second.data(), static_cast<int>(second.size()), {}), Outcome::Done);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), chip.Flash().begin()));
    second[5] ^= 0x01;
    EXPECT_EQ(access.VerifyMemory(host, Memory::Code, second.data(), static_cast<int>(second.size())),
              Outcome::VerifyMismatch);

    // EEPROM, user row, signature row.
    const MemoryInfo& eeprom = *record.Find(Memory::Data);
    std::vector<std::uint8_t> data = PatternBytes(std::min<std::uint32_t>(eeprom.Size, 80), 3);
    ASSERT_EQ(access.WriteMemory(host, Memory::Data, data.data(), static_cast<int>(data.size()), {}), Outcome::Done);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.Eeprom().begin()));
    EXPECT_EQ(access.VerifyMemory(host, Memory::Data, data.data(), static_cast<int>(data.size())), Outcome::Done);
    const MemoryInfo& userRow = *record.Find(Memory::UserRow);
    std::vector<std::uint8_t> row = PatternBytes(userRow.Size, 5);
    ASSERT_EQ(access.WriteMemory(host, Memory::UserRow, row.data(), static_cast<int>(row.size()), {}), Outcome::Done);
    EXPECT_EQ(chip.UserRow(), row);
    const MemoryInfo& sigRow = *record.Find(Memory::SignatureRow);
    std::vector<std::uint8_t> sig(sigRow.Size);
    EXPECT_EQ(access.ReadMemory(host, Memory::SignatureRow, sig.data(), static_cast<int>(sig.size())), Outcome::Done);
    EXPECT_EQ(sig, chip.SignatureRow());
    EXPECT_EQ(access.WriteMemory(host, Memory::SignatureRow, sig.data(), 3, {}), Outcome::NotSupported);

    // Fuses by the record's list: each reads its factory value, and takes a write.
    for (std::size_t k = 0; k < record.Fuses.size(); ++k) {
        const auto value = access.ReadFuse(host, static_cast<int>(k));
        ASSERT_TRUE(value.Ok()) << record.Fuses[k].Name;
        EXPECT_EQ(*value, *record.Fuses[k].Layout.FactoryValue) << record.Fuses[k].Name;
    }
    const int wdtcfg = *record.FindFuse("WDTCFG");
    ASSERT_EQ(access.WriteFuse(host, wdtcfg, 0x5A), Outcome::Done);
    EXPECT_EQ(*access.ReadFuse(host, wdtcfg), 0x5A);
    const int osccfg = *record.FindFuse("osccfg");
    ASSERT_EQ(access.WriteFuse(host, osccfg, 0x01), Outcome::Done);
    EXPECT_EQ(*access.ReadFuse(host, osccfg), 0x01);

    const auto lock = access.ReadLock(host);
    ASSERT_TRUE(lock.Ok());
    EXPECT_EQ(lock->Level, 0);
    access.End(host);
    EXPECT_FALSE(bench.Host.Held);
    EXPECT_FALSE(chip.IsOpen());
    EXPECT_FALSE(chip.InNvmProgramming());
    EXPECT_EQ(chip.Counters().NvmErrors, 0u);
    EXPECT_EQ(chip.Counters().Garbage, 0u);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.Device + "_" + std::to_string(info.param.Baud);
}

INSTANTIATE_TEST_SUITE_P(ShippedParts, UpdiOperations, ::testing::ValuesIn(Cases()), CaseName);

// Operations outside a stay make their own, and let the chip go after.
TEST(UpdiOperations, AnOperationOutsideAStayMakesItsOwn)
{
    UpdiBench bench("ATtiny1614", 230400);
    const auto signature = bench.Access->ReadSignature(bench.Host);
    ASSERT_TRUE(signature.Ok());
    EXPECT_EQ(*signature, 0x22941Eu);
    EXPECT_FALSE(bench.Chip->IsOpen());
    EXPECT_FALSE(bench.Host.Held);
    EXPECT_FALSE(bench.Host.InProgMode);
    EXPECT_EQ(bench.Chip->Counters().Opens, 1u);
    // 230400 needs the 8 MHz UPDI clock; a break sets it back to 4 MHz.
    ASSERT_EQ(bench.Access->Begin(bench.Host), Outcome::Done);
    EXPECT_EQ(bench.Chip->UpdiClockSelect(), updisim::Clock8MHz);
    bench.Access->End(bench.Host);
}

}  // namespace
