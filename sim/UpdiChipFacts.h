#pragma once
// What the UPDI virtual chip knows of each part it can be: its System Information Block, UPDI
// revision, memories, fuses and lock, and the times its NVM controller takes. Taken from the data
// sheets and compiled in, independent of the device file on purpose: a wrong device record then
// fails against the simulated chip.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct UpdiChipFacts {
    std::string Name;
    std::array<std::uint8_t, 3> Signature{};
    std::string Sib;            // the System Information Block as the chip sends it (16 bytes and more)
    int UpdiRevision = 1;       // STATUSA bits 7..4
    int NvmVersion = 0;
    int AddressBits = 16;
    std::uint32_t NvmBase = 0x1000;
    std::uint32_t FlashBase = 0x8000;
    std::uint32_t FlashSize = 0;
    std::uint32_t FlashPage = 64;
    std::uint32_t EepromBase = 0x1400;
    std::uint32_t EepromSize = 0;
    std::uint32_t EepromPage = 32;  // 0: no EEPROM pages (byte by byte)
    std::uint32_t UserRowBase = 0x1300;
    std::uint32_t UserRowSize = 32;
    std::uint32_t SigRowBase = 0x1100;
    std::uint32_t SigRowSize = 64;
    std::uint32_t FuseBase = 0x1280;
    // The fuse bytes the chip has, by offset from FuseBase, with their factory values; the
    // others read 0xFF and take no write.
    std::vector<std::pair<int, std::uint8_t>> Fuses;
    std::uint32_t LockAddress = 0x128A;
    int LockSize = 1;
    // The SYSCFG0 bit that keeps EEPROM (and a locked chip's user row) through a chip erase.
    int Syscfg0Offset = 5;
    // SYSCFG0's UPDI pin setting: the bits and the value that keep the pin UPDI; 0 mask for a
    // dedicated pin.
    std::uint8_t UpdiPinMask = 0;
    std::uint8_t UpdiPinKeep = 0;

    // NVM times, microseconds.
    std::int64_t PageWriteUs = 0;       // version 0: page write; version 2: word write
    std::int64_t PageEraseUs = 0;
    std::int64_t PageEraseWriteUs = 0;  // version 0
    std::int64_t EepromWriteUs = 0;     // version 0: EEPROM page erase-write; version 2: byte erase-write
    std::int64_t FuseWriteUs = 0;
    std::int64_t ChipEraseUs = 0;
};

const std::vector<UpdiChipFacts>& UpdiChipCatalogue();
// The part of that name, without regard to case.
std::optional<UpdiChipFacts> FindUpdiChip(const std::string& name);
