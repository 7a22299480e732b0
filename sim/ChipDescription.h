#pragma once
// What the virtual target needs to know about one chip: its memories, the times of its
// self-timed writes, which serial programming instructions it understands and how it answers.
#include <array>
#include <cstdint>
#include <string>

// How the chip takes the Write Lock Bits instruction.
enum class LockStyle {
    None,     // no lock bits
    Modern,   // AC E0 00 11ii iiii: the lock byte in the fourth byte
    Classic,  // AC 1111 1ii1 (AT90S, ATtiny12/26): LB1 and LB2 in the second byte
};

// How the chip answers Read Lock Bits (0x58).
enum class LockReadStyle {
    None,     // the chip cannot report its lock bits
    Modern,   // 58 00 00 xx answers the lock byte
    Classic,  // 58 xx xx xx answers LB1 and LB2 in the bits named by the description
};

// Which fuse instructions the chip understands.
enum class FuseStyle {
    None,
    Standard,   // reads 50 00 / 58 08 / 50 08, writes AC A0 / AC A8 / AC A4
    At90s4433,  // write AC 101i iiii (five fuse bits in the second byte), read 50 xx xx
    At90s8535,  // write AC 1011 111i (FSTRT), read with the lock bits: 58 -> 12xx xxxS
};

// The first bytes of the instructions, for chips modelled on a Device.ini record whose codes
// differ from the datasheets' usual ones. 0 where the chip lacks the instruction.
struct IspOpcodes {
    std::uint8_t ProgramEnable[2] = {0xAC, 0x53};
    std::uint8_t ChipErase[2] = {0xAC, 0x80};
    std::uint8_t ReadSignature = 0x30;
    std::uint8_t ReadProgram = 0x20;
    std::uint8_t WriteProgram = 0x40;
    std::uint8_t WriteProgramPage = 0x4C;
    std::uint8_t ReadEEPROM = 0xA0;
    std::uint8_t WriteEEPROM = 0xC0;
    std::uint8_t LoadEEPROMPage = 0xC1;
    std::uint8_t WriteEEPROMPage = 0xC2;
    std::uint8_t PollReady[2] = {0xF0, 0x00};
    std::uint8_t LoadExtendedAddress = 0x4D;
};

struct ChipDescription {
    std::string Name;
    std::array<std::uint8_t, 3> Signature{};
    std::uint32_t FlashSize = 0;
    std::uint32_t FlashPageSize = 0;   // bytes; 0: Write Program Memory writes one byte
    std::uint32_t EepromSize = 0;
    std::uint32_t EepromPageSize = 0;  // bytes; 0: no Load/Write EEPROM Page instructions
    std::uint32_t FlashWriteUs = 0;    // a byte or page write, also fuse and lock bit writes
    std::uint32_t EepromWriteUs = 0;   // a byte or page write
    std::uint32_t ChipEraseUs = 0;
    bool HasPollReady = false;         // Poll RDY/BSY: answer bit 0 set while busy
    bool HasExtendedAddress = false;   // Load Extended Address Byte (parts above 128 KiB)
    // What a read of a location being written returns: the first value during the first half
    // of a byte write (the auto-erase), the second during the rest. A page write answers the
    // first value throughout, for every location of the page.
    std::array<std::uint8_t, 2> FlashPollValues{0xFF, 0xFF};
    std::array<std::uint8_t, 2> EepromPollValues{0xFF, 0xFF};
    LockStyle Lock = LockStyle::None;
    std::uint8_t LockWriteShift = 0;  // Classic: bit of the second byte that carries LB1 (LB2 next)
    LockReadStyle LockRead = LockReadStyle::None;
    std::uint8_t LockReadLb1Bit = 0;  // Classic: where the answer carries LB1 ...
    std::uint8_t LockReadLb2Bit = 0;  // ... and LB2
    std::uint8_t LockBitsMask = 0x03; // the lock bits the chip has (bit 0 LB1, bit 1 LB2, BLBs)
    FuseStyle Fuses = FuseStyle::None;
    std::uint8_t FuseCount = 0;       // 1: low only, 2: low and high, 3: low, high and extended
    std::array<std::uint8_t, 3> FuseDefaults{0xFF, 0xFF, 0xFF};  // factory values
    IspOpcodes Opcodes{};
    // Fuse bits that serial programming cannot change, per fuse byte: SPIEN, which the data
    // sheets make inaccessible in serial programming mode.
    std::array<std::uint8_t, 3> SerialFixedFuseBits{0x00, 0x00, 0x00};
    // The bits each fuse byte has (Standard fuses); the others read 1 on a real chip whatever
    // was written. All eight where the chip's fuse bits are not known.
    std::array<std::uint8_t, 3> FuseBitsPresent{0xFF, 0xFF, 0xFF};
};
