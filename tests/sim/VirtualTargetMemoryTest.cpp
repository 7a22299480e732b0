// The chip's instructions through its pins: signature, code and EEPROM writes in byte and page
// mode, busy periods and data polling, erase, fuses, lock bits and the extended address.
#include <gtest/gtest.h>


#include "ChipOnPins.h"
#include "tests/support/DeviceFacts.h"

namespace {

// A chip in programming mode.
struct EnabledChip : ChipOnPins {
    explicit EnabledChip(const std::string& name) : ChipOnPins(name) { EXPECT_TRUE(Spi.Enable()); }
};

TEST(VirtualTargetMemory, EveryCatalogueChipReportsItsSignatureThroughThePins) {
    ASSERT_FALSE(DeviceFacts().empty());
    for (const ChipDescription& description : CatalogueChips()) {
        SCOPED_TRACE(description.Name);
        EnabledChip chip(description.Name);
        std::vector<std::uint8_t> read;
        for (std::uint8_t n = 0; n < 3; ++n) read.push_back(chip.Spi.Read(0x30, 0x00, n));
        EXPECT_EQ(read, FactBytes(DeviceFacts().at(description.Name).at("signature")));
    }
}

TEST(VirtualTargetMemory, ByteModeCodeWritesProgramOneByteAndOnlyClearBits) {
    EnabledChip chip("AT90S2313");
    chip.WriteAndWait(0x40, 0x00, 0x10, 0xAA);  // low byte of word 0x10
    chip.WriteAndWait(0x48, 0x00, 0x10, 0x55);  // high byte
    EXPECT_EQ(chip.Spi.Read(0x20, 0x00, 0x10), 0xAA);
    EXPECT_EQ(chip.Spi.Read(0x28, 0x00, 0x10), 0x55);
    EXPECT_EQ(chip.Chip.Flash()[0x20], 0xAA);
    EXPECT_EQ(chip.Chip.Flash()[0x21], 0x55);

    // Without an erase, flash bits only go from 1 to 0.
    chip.WriteAndWait(0x40, 0x00, 0x10, 0x0F);
    EXPECT_EQ(chip.Spi.Read(0x20, 0x00, 0x10), 0x0A);
}

TEST(VirtualTargetMemory, EepromByteWritesReplaceTheByte) {
    for (const char* name : {"AT90S2313", "ATmega8", "ATmega328P"}) {
        SCOPED_TRACE(name);
        EnabledChip chip(name);
        chip.WriteAndWait(0xC0, 0x00, 0x05, 0x42);
        EXPECT_EQ(chip.Spi.Read(0xA0, 0x00, 0x05), 0x42);
        chip.WriteAndWait(0xC0, 0x00, 0x05, 0xBD);  // the write erases the byte first
        EXPECT_EQ(chip.Spi.Read(0xA0, 0x00, 0x05), 0xBD);
    }
}

TEST(VirtualTargetMemory, PageModeLoadsTheBufferAndTheWriteInstructionPicksThePage) {
    EnabledChip chip("ATmega328P");  // 128-byte pages: 64 words
    chip.Spi.Instruction(0x40, 0x00, 0x00, 0x11);
    chip.Spi.Instruction(0x48, 0x00, 0x00, 0x22);
    chip.Spi.Instruction(0x40, 0x01, 0x3F, 0x33);  // address bits above the page are ignored
    EXPECT_EQ(chip.Spi.Read(0x20, 0x00, 0x00), 0xFF) << "nothing written before the page write";

    chip.WriteAndWait(0x4C, 0x00, 0xC5, 0x00);  // word 0xC5 lies in page 3 (words 0xC0..0xFF)
    const auto& flash = chip.Chip.Flash();
    EXPECT_EQ(flash[0x180], 0x11);
    EXPECT_EQ(flash[0x181], 0x22);
    EXPECT_EQ(flash[0x180 + 126], 0x33);
    EXPECT_EQ(flash[0x000], 0xFF);
    EXPECT_EQ(chip.Spi.Read(0x28, 0x00, 0xC0), 0x22);

    // The buffer is empty again after the page write.
    chip.WriteAndWait(0x4C, 0x00, 0x00, 0x00);
    EXPECT_EQ(flash[0x000], 0xFF);
}

TEST(VirtualTargetMemory, EepromPageWriteChangesOnlyTheLoadedBytes) {
    EnabledChip chip("ATmega328P");  // 4-byte EEPROM pages
    for (int i = 0; i < 4; ++i) chip.Chip.Eeprom()[8 + i] = static_cast<std::uint8_t>(i + 1);
    chip.Spi.Instruction(0xC1, 0x00, 0x01, 0xAA);  // offset 1 in whatever page is written
    EXPECT_EQ(chip.Spi.Read(0xA0, 0x00, 0x09), 0x02);
    chip.WriteAndWait(0xC2, 0x00, 0x0B, 0x00);  // offset bits of the page address are ignored
    EXPECT_EQ(chip.Chip.Eeprom()[8], 1);
    EXPECT_EQ(chip.Chip.Eeprom()[9], 0xAA);
    EXPECT_EQ(chip.Chip.Eeprom()[10], 3);
    EXPECT_EQ(chip.Chip.Eeprom()[11], 4);
}

TEST(VirtualTargetMemory, PollReadyAnswersBusyUntilTheWriteTimeHasPassed) {
    EnabledChip chip("ATmega328P");
    chip.Spi.Instruction(0x40, 0x00, 0x00, 0x12);
    chip.Spi.Instruction(0x4C, 0x00, 0x00, 0x00);
    const std::uint32_t writeUs = chip.Chip.Chip().FlashWriteUs;
    ASSERT_EQ(writeUs, 4500u);
    EXPECT_EQ(chip.Spi.Read(0xF0, 0x00, 0x00) & 0x01, 0x01);
    chip.Clock.Advance(writeUs - 1);
    EXPECT_EQ(chip.Spi.Read(0xF0, 0x00, 0x00) & 0x01, 0x01);
    chip.Clock.Advance(1);
    EXPECT_EQ(chip.Spi.Read(0xF0, 0x00, 0x00) & 0x01, 0x00);
}

TEST(VirtualTargetMemory, PartsWithoutPollReadyIgnoreIt) {
    EnabledChip chip("ATmega8");
    chip.Spi.Instruction(0xC0, 0x00, 0x00, 0x12);
    ASSERT_TRUE(chip.Chip.IsBusy());
    EXPECT_EQ(chip.Spi.Read(0xF0, 0x00, 0x00), 0x00);
}

TEST(VirtualTargetMemory, InstructionsThatWriteWhileBusyAreLost) {
    struct Case {
        const char* Chip;
        std::array<std::uint8_t, 4> First, Second;
        bool (*SecondTookEffect)(VirtualTarget&);  // nullptr: a page load, checked by a page write
    };
    const Case cases[] = {
        {"ATmega8", {0xC0, 0x00, 0x01, 0x11}, {0xC0, 0x00, 0x02, 0x22},
         [](VirtualTarget& t) { return t.Eeprom()[2] == 0x22; }},
        {"AT90S2313", {0x40, 0x00, 0x00, 0x11}, {0x40, 0x00, 0x01, 0x22},
         [](VirtualTarget& t) { return t.Flash()[2] == 0x22; }},
        {"ATmega328P", {0x4C, 0x00, 0x00, 0x00}, {0x40, 0x00, 0x01, 0x22}, nullptr},
        {"ATmega328P", {0xAC, 0x80, 0x00, 0x00}, {0xAC, 0xA0, 0x00, 0x00},
         [](VirtualTarget& t) { return t.Fuses()[0] == 0x00; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Chip);
        EnabledChip chip(c.Chip);
        chip.Spi.Instruction(c.First[0], c.First[1], c.First[2], c.First[3]);
        chip.Spi.Instruction(c.Second[0], c.Second[1], c.Second[2], c.Second[3]);
        EXPECT_EQ(chip.Chip.Counters().LostWrites, 1u);
        chip.WaitLongEnough();
        if (c.SecondTookEffect) {
            EXPECT_FALSE(c.SecondTookEffect(chip.Chip));
        } else {  // the lost load must not reach a later page write
            chip.WriteAndWait(0x4C, 0x00, 0x00, 0x00);
            EXPECT_EQ(chip.Chip.Flash()[2], 0xFF);
        }
    }
}

TEST(VirtualTargetMemory, ReadingALocationBeingWrittenGivesTheDataPollingValue) {
    // The chip's values while auto-erasing (first half of a byte write) and while writing;
    // a page being written reads 0xFF throughout, elsewhere memory reads normally.
    struct Case {
        const char* Chip;
        bool Eeprom;
        bool Page;
        std::uint8_t Early, Late;
    };
    const Case cases[] = {
        {"AT90S1200", false, false, 0xFF, 0xFF}, {"AT90S1200", true, false, 0x00, 0xFF},
        {"AT90S2313", false, false, 0x7F, 0x7F}, {"AT90S2313", true, false, 0x80, 0x7F},
        {"ATmega8", true, false, 0xFF, 0xFF},    {"ATmega328P", true, false, 0xFF, 0xFF},
        {"ATmega328P", false, true, 0xFF, 0xFF}, {"ATmega328P", true, true, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Chip) + (c.Eeprom ? " EEPROM" : " flash") + (c.Page ? " page" : " byte"));
        EnabledChip chip(c.Chip);
        std::uint8_t readOp = c.Eeprom ? 0xA0 : 0x20;
        std::uint8_t address = c.Eeprom ? 0x02 : 0x01;  // flash: word 1 = byte 2
        // Outside the page written: EEPROM byte 40, flash byte 256 (word 0x80).
        (c.Eeprom ? chip.Chip.Eeprom()[40] : chip.Chip.Flash()[256]) = 0x5A;
        std::uint8_t outside = c.Eeprom ? 40 : 0x80;
        if (!c.Page)
            chip.Spi.Instruction(c.Eeprom ? 0xC0 : 0x40, 0x00, address, 0x3C);
        else if (c.Eeprom) {
            chip.Spi.Instruction(0xC1, 0x00, address, 0x3C);
            chip.Spi.Instruction(0xC2, 0x00, 0x00, 0x00);
        } else {
            chip.Spi.Instruction(0x40, 0x00, address, 0x3C);
            chip.Spi.Instruction(0x4C, 0x00, 0x00, 0x00);
        }
        const ChipDescription& d = chip.Chip.Chip();
        std::uint32_t writeUs = c.Eeprom ? d.EepromWriteUs : d.FlashWriteUs;
        EXPECT_EQ(chip.Spi.Read(readOp, 0x00, address), c.Early);
        if (c.Page) {
            EXPECT_EQ(chip.Spi.Read(readOp, 0x00, address + 1), 0xFF) << "elsewhere in the page";
        }
        EXPECT_EQ(chip.Spi.Read(readOp, 0x00, outside), 0x5A);
        chip.Clock.Advance(writeUs * 3 / 4);
        EXPECT_EQ(chip.Spi.Read(readOp, 0x00, address), c.Late);
        chip.Clock.Advance(writeUs / 4);
        EXPECT_EQ(chip.Spi.Read(readOp, 0x00, address), 0x3C);
    }
}

TEST(VirtualTargetMemory, ChipEraseClearsMemoriesAndLockBitsButNotFuses) {
    EnabledChip chip("ATmega328P");
    chip.Chip.Flash()[100] = 0x00;
    chip.Chip.Eeprom()[7] = 0x00;
    chip.Chip.LockBits() = 0xC0;
    chip.Chip.Fuses()[0] = 0xE2;
    chip.Spi.Instruction(0xAC, 0x80, 0x00, 0x00);
    EXPECT_EQ(chip.Spi.Read(0xF0, 0x00, 0x00) & 1, 1);
    chip.Clock.Advance(chip.Chip.Chip().ChipEraseUs);
    EXPECT_EQ(chip.Spi.Read(0xF0, 0x00, 0x00) & 1, 0);
    EXPECT_EQ(chip.Chip.Flash()[100], 0xFF);
    EXPECT_EQ(chip.Chip.Eeprom()[7], 0xFF);
    EXPECT_EQ(chip.Spi.Read(0x58, 0x00, 0x00), 0xFF);
    EXPECT_EQ(chip.Chip.Fuses()[0], 0xE2);
}

TEST(VirtualTargetMemory, StandardFuses) {
    EnabledChip chip("ATmega328P");
    EXPECT_EQ(chip.Spi.Read(0x50, 0x00, 0x00), 0x62);
    EXPECT_EQ(chip.Spi.Read(0x58, 0x08, 0x00), 0xD9);
    EXPECT_EQ(chip.Spi.Read(0x50, 0x08, 0x00), 0xFF);
    chip.WriteAndWait(0xAC, 0xA0, 0x00, 0xE2);
    chip.WriteAndWait(0xAC, 0xA8, 0x00, 0xD1);
    chip.WriteAndWait(0xAC, 0xA4, 0x00, 0xFD);
    EXPECT_EQ(chip.Spi.Read(0x50, 0x00, 0x00), 0xE2);
    EXPECT_EQ(chip.Spi.Read(0x58, 0x08, 0x00), 0xD1);
    EXPECT_EQ(chip.Spi.Read(0x50, 0x08, 0x00), 0xFD);
}

// "The SPIEN Fuse is not accessible in serial programming mode": a write leaves it as it is,
// wherever the chip has it; every other bit is written, BOOTRST included.
TEST(VirtualTargetMemory, SerialProgrammingCannotChangeSpien) {
    struct Case {
        const char* Chip;
        std::uint8_t WriteOpcode, ReadOpcode[2];
        std::uint8_t Written, ReadBack;
    };
    const Case cases[] = {
        {"ATtiny13", 0xA0, {0x50, 0x00}, 0xFF, 0x7F},  // SPIEN is bit 7 of the low fuse
        {"ATtiny13", 0xA0, {0x50, 0x00}, 0x7A, 0x7A},
        {"ATtiny13", 0xA8, {0x58, 0x08}, 0x00, 0x00},  // its high fuse has no SPIEN
        {"ATmega328P", 0xA8, {0x58, 0x08}, 0xFF, 0xDF},
        {"ATmega328P", 0xA8, {0x58, 0x08}, 0xDE, 0xDE},  // the Arduino boot-loader fuse
        {"ATmega328P", 0xA0, {0x50, 0x00}, 0xFF, 0xFF},
        {"ATtiny26", 0xA8, {0x58, 0x08}, 0xFF, 0xF7},   // SPIEN is bit 3 of its high fuse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Chip) + " " + std::to_string(c.Written));
        EnabledChip chip(c.Chip);
        chip.WriteAndWait(0xAC, c.WriteOpcode, 0x00, c.Written);
        EXPECT_EQ(chip.Spi.Read(c.ReadOpcode[0], c.ReadOpcode[1], 0x00), c.ReadBack);
    }
}

TEST(VirtualTargetMemory, APartWithTwoFusesHasNoExtendedFuse) {
    EnabledChip chip("ATtiny13");
    chip.WriteAndWait(0xAC, 0xA4, 0x00, 0x12);
    EXPECT_EQ(chip.Chip.Fuses(), (std::array<std::uint8_t, 3>{0x6A, 0xFF, 0xFF}));
}

TEST(VirtualTargetMemory, ClassicFuseInstructions) {
    // The AT90S4433 takes its five fuse bits in the second byte: the usual low-fuse write
    // AC A0 programs all of them, whatever the fourth byte says. The answer carries SPIEN too
    // (bit 5), programmed on a chip that serial programming reaches; bits 7 and 6 read 1.
    EnabledChip at4433("AT90S4433");
    at4433.WriteAndWait(0xAC, 0xA0, 0x00, 0xFF);
    EXPECT_EQ(at4433.Spi.Read(0x50, 0x00, 0x00), 0xC0);
    at4433.WriteAndWait(0xAC, 0xBA, 0x00, 0x00);
    EXPECT_EQ(at4433.Spi.Read(0x50, 0x00, 0x00), 0xDA);

    // The AT90S8535 writes FSTRT only, with AC BE|bit, and reads it in bit 0 of 58, beside
    // SPIEN (programmed) in bit 5.
    EnabledChip at8535("AT90S8535");
    EXPECT_EQ(at8535.Spi.Read(0x58, 0x00, 0x00) & 0x21, 0x01);
    at8535.WriteAndWait(0xAC, 0xBE, 0x00, 0x00);
    EXPECT_EQ(at8535.Spi.Read(0x58, 0x00, 0x00) & 1, 0);
}

TEST(VirtualTargetMemory, ModernLockLevels) {
    struct Case {
        std::uint8_t LockByte;
        bool Readable, Writable;
    };
    for (Case c : {Case{0xFF, true, true}, Case{0xFE, true, false}, Case{0xFC, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.LockByte));
        EnabledChip chip("ATmega328P");
        chip.Chip.Flash()[0x0102] = 0x99;
        chip.Chip.Eeprom()[0x33] = 0x98;
        chip.WriteAndWait(0xAC, 0xE0, 0x00, c.LockByte);
        EXPECT_EQ(chip.Spi.Read(0x58, 0x00, 0x00), c.LockByte);
        // A locked array reads back the low address byte instead of its contents.
        EXPECT_EQ(chip.Spi.Read(0x20, 0x00, 0x81), c.Readable ? 0x99 : 0x02);
        EXPECT_EQ(chip.Spi.Read(0xA0, 0x00, 0x33), c.Readable ? 0x98 : 0x33);

        chip.WriteAndWait(0xC0, 0x00, 0x34, 0x00);
        chip.WriteAndWait(0xAC, 0xA0, 0x00, 0x00);
        chip.Spi.Instruction(0x40, 0x00, 0x00, 0x00);
        chip.WriteAndWait(0x4C, 0x00, 0x00, 0x00);
        EXPECT_EQ(chip.Chip.Eeprom()[0x34] == 0x00, c.Writable);
        EXPECT_EQ(chip.Chip.Fuses()[0] == 0x00, c.Writable) << "fuses lock with LB1";
        EXPECT_EQ(chip.Chip.Flash()[0] == 0x00, c.Writable);

        // Lock bits cannot be unprogrammed except by an erase.
        chip.WriteAndWait(0xAC, 0xE0, 0x00, 0xFF);
        EXPECT_EQ(chip.Spi.Read(0x58, 0x00, 0x00), c.LockByte);
        chip.WriteAndWait(0xAC, 0x80, 0x00, 0x00);
        EXPECT_EQ(chip.Spi.Read(0x58, 0x00, 0x00), 0xFF);
        EXPECT_EQ(chip.Spi.Read(0x20, 0x00, 0x81), 0xFF);
    }
}

TEST(VirtualTargetMemory, ATinyHasOnlyTwoLockBits) {
    EnabledChip chip("ATtiny13");
    chip.WriteAndWait(0xAC, 0xE0, 0x00, 0xC0);  // boot lock bits it lacks, and LB1 and LB2
    EXPECT_EQ(chip.Spi.Read(0x58, 0x00, 0x00), 0xFC);
}

TEST(VirtualTargetMemory, ClassicLockBits) {
    // AC 1111 1ii1 with LB1 in bit 1 and LB2 in bit 2; the ATtiny26 has them in bits 0 and 1.
    struct Case {
        const char* Chip;
        std::uint8_t SecondByte;
        int ReadAnswer;  // -1: the part cannot read its lock bits
        bool Readable;
    };
    const Case cases[] = {
        {"AT90S2313", 0xF9, -1, false},  {"AT90S2313", 0xFD, -1, true},  {"AT90S1200", 0xF9, -1, false},
        {"ATtiny12", 0xF9, 0xF9, false}, {"ATtiny12", 0xFD, 0xFD, true}, {"ATtiny26", 0xFC, 0xFC, false},
        {"ATtiny26", 0xFE, 0xFE, true},  {"AT90S8535", 0xF9, 0x1F, false},  // SPIEN reads programmed in bit 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Chip) + " " + std::to_string(c.SecondByte));
        EnabledChip chip(c.Chip);
        chip.Chip.Flash()[0x0A] = 0x77;
        chip.WriteAndWait(0xAC, c.SecondByte, 0x00, 0x00);
        if (c.ReadAnswer >= 0) {
            EXPECT_EQ(chip.Spi.Read(0x58, 0x00, 0x00), c.ReadAnswer);
        }
        EXPECT_EQ(chip.Spi.Read(0x20, 0x00, 0x05), c.Readable ? 0x77 : 0x0A);
        chip.WriteAndWait(0x40, 0x00, 0x06, 0x00);
        EXPECT_EQ(chip.Chip.Flash()[0x0C], 0xFF) << "programming is disabled at both levels";
    }
}

TEST(VirtualTargetMemory, ExtendedAddressOnPartsAbove128KiB) {
    EnabledChip big("ATmega2560");
    big.Spi.Instruction(0x4D, 0x00, 0x01, 0x00);
    big.Spi.Instruction(0x40, 0x00, 0x05, 0xAB);
    big.WriteAndWait(0x4C, 0x00, 0x00, 0x00);
    EXPECT_EQ(big.Chip.Flash()[0x2000A], 0xAB);
    EXPECT_EQ(big.Spi.Read(0x20, 0x00, 0x05), 0xAB) << "the extended address is kept";
    big.Spi.Instruction(0x4D, 0x00, 0x00, 0x00);
    EXPECT_EQ(big.Spi.Read(0x20, 0x00, 0x05), 0xFF);
    // Reset clears it.
    big.Spi.HoldReset(false);
    big.Spi.HoldReset(true);
    ASSERT_TRUE(big.Spi.Enable());
    big.Chip.Flash()[0x0A] = 0x01;
    EXPECT_EQ(big.Spi.Read(0x20, 0x00, 0x05), 0x01);

    // Smaller parts do not know the instruction.
    EnabledChip small("ATmega1280");
    small.Spi.Instruction(0x4D, 0x00, 0x01, 0x00);
    small.Spi.Instruction(0x40, 0x00, 0x05, 0xAB);
    small.WriteAndWait(0x4C, 0x00, 0x00, 0x00);
    EXPECT_EQ(small.Chip.Flash()[0x0A], 0xAB);
}

}  // namespace
