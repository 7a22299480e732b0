// The lock of UPDI chips and the guard that keeps the UPDI pin a UPDI pin.
#include <gtest/gtest.h>

#include "UpdiFixture.h"

namespace {

TEST(UpdiLock, ALockedChipIsSaidInWordsAndOnlyAnEraseReachesIt)
{
    for (const char* device : {"ATtiny1614", "ATmega4809", "AVR128DA28", "AVR64DD32"}) {
        UpdiBench bench(device);
        UpdiChipAccess& access = *bench.Access;
        std::vector<std::uint8_t> image = PatternBytes(256, 9);
        ASSERT_EQ(access.WriteMemory(bench.Host, Memory::Code, image.data(), 256, {}), Outcome::Done) << device;
        // lock 1 locks: the lock takes effect as the chip leaves programming.
        ASSERT_EQ(access.WriteLock(bench.Host, 1), Outcome::Done) << device;
        EXPECT_TRUE(bench.Chip->Locked()) << device;

        EXPECT_EQ(access.Begin(bench.Host), Outcome::ChipLocked) << device;
        EXPECT_EQ(bench.Host.LastLinkDiagnosis.Trouble, LinkTrouble::UpdiLocked);
        EXPECT_EQ(DiagnosisMessageFor(bench.Host),
                  "the chip is locked: only a chip erase reaches it, and that erases flash and EEPROM (the user "
                  "row too unless EESAVE)");
        EXPECT_FALSE(bench.Host.Held);
        std::vector<std::uint8_t> read(16);
        EXPECT_EQ(access.ReadMemory(bench.Host, Memory::Code, read.data(), 16), Outcome::ChipLocked);
        EXPECT_EQ(access.ReadLock(bench.Host).Code(), Outcome::ChipLocked);

        // The chip-erase key unlocks it, erasing flash and EEPROM.
        bench.Host.ForgetLastCommand();
        ASSERT_EQ(access.Erase(bench.Host), Outcome::Done) << device << " " << DiagnosisMessageFor(bench.Host);
        EXPECT_FALSE(bench.Chip->Locked());
        EXPECT_EQ(bench.Chip->Flash()[0], 0xFF);
        const auto lock = access.ReadLock(bench.Host);
        ASSERT_TRUE(lock.Ok()) << device;
        EXPECT_EQ(lock->Level, 0);
        EXPECT_EQ(access.VerifyMemory(bench.Host, Memory::Code, nullptr, 256), Outcome::Done);
    }
}

TEST(UpdiLock, TheKeyEraseOfALockedChipKeepsEepromAndUserRowUnderEesave)
{
    UpdiBench bench("ATtiny1614");
    UpdiVirtualChip& chip = *bench.Chip;
    const int syscfg0 = *bench.Access->Device().FindFuse("SYSCFG0");
    ASSERT_EQ(bench.Access->WriteFuse(bench.Host, syscfg0, 0xF7), Outcome::Done);  // EESAVE
    chip.Eeprom()[0] = 0x42;
    chip.UserRow()[0] = 0x43;
    chip.LockNow();
    ASSERT_EQ(bench.Access->Erase(bench.Host), Outcome::Done);
    EXPECT_EQ(chip.Eeprom()[0], 0x42);
    EXPECT_EQ(chip.UserRow()[0], 0x43);

    ASSERT_EQ(bench.Access->WriteFuse(bench.Host, syscfg0, 0xF6), Outcome::Done);
    chip.LockNow();
    ASSERT_EQ(bench.Access->Erase(bench.Host), Outcome::Done);
    EXPECT_EQ(chip.Eeprom()[0], 0xFF);
    EXPECT_EQ(chip.UserRow()[0], 0xFF);
}

TEST(UpdiLock, LevelZeroIsNotALockWrite)
{
    UpdiBench bench("ATtiny1614");
    EXPECT_EQ(bench.Access->WriteLock(bench.Host, 0), Outcome::NotSupported);
    EXPECT_EQ(bench.Chip->Counters().Opens, 0u);
}

struct GuardCase {
    const char* Device;
    std::uint8_t Asked;     // SYSCFG0 value asked for: the UPDI pin set to another function
    std::uint8_t Sent;      // what the guard sends
};

class UpdiGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(UpdiGuard, Syscfg0KeepsTheUpdiPin)
{
    const GuardCase& c = GetParam();
    UpdiBench bench(c.Device);
    const DeviceRecord& record = bench.Access->Device();
    const int syscfg0 = *record.FindFuse("SYSCFG0");
    ASSERT_EQ(record.Guard.size(), 1u);
    EXPECT_EQ(record.Guard[0].Reason, FuseGuardReason::UpdiPin);
    ASSERT_EQ(bench.Access->WriteFuse(bench.Host, syscfg0, c.Asked), Outcome::Done);
    EXPECT_EQ(*bench.Access->ReadFuse(bench.Host, syscfg0), c.Sent);
    EXPECT_FALSE(bench.Chip->PinLostForGood());
    EXPECT_EQ(bench.Access->Begin(bench.Host), Outcome::Done);
    bench.Access->End(bench.Host);

    // Without the guard the same write takes the pin from the UPDI: the chip answers no more.
    DeviceRecord unguarded = record;
    unguarded.Guard.clear();
    auto access = bench.AccessFor(unguarded, DefaultUpdiBaud);
    ASSERT_EQ(access->WriteFuse(bench.Host, syscfg0, c.Asked), Outcome::Done);
    EXPECT_TRUE(bench.Chip->PinLostForGood());
    EXPECT_EQ(access->Begin(bench.Host), Outcome::NoEcho);
    EXPECT_EQ(bench.Host.LastLinkDiagnosis.Trouble, LinkTrouble::UpdiNoAnswer);
}

INSTANTIATE_TEST_SUITE_P(SharedPins, UpdiGuard,
                         ::testing::Values(GuardCase{"ATtiny1614", 0xF2, 0xF6},   // RSTPINCFG GPIO -> UPDI
                                           GuardCase{"ATtiny1614", 0xFA, 0xF6},   // RESET -> UPDI
                                           GuardCase{"ATtiny1627", 0xFA, 0xFE},   // RESET -> UPDI, reset elsewhere
                                           GuardCase{"AVR64DD32", 0xC0, 0xD0}));  // UPDIPINCFG GPIO -> UPDI

TEST(UpdiGuard, ADedicatedUpdiPinHasNoGuard)
{
    for (const char* device : {"ATmega4809", "AVR128DA28"}) EXPECT_TRUE(ShippedUpdiRecord(device).Guard.empty()) << device;
}

}  // namespace
