#pragma once
// Programs as avr-gcc links them: a 32-bit ELF file for the AVR, whose loadable sections carry
// every memory a programmer fills. The toolchain places each memory at its own address in one
// address space: code from 0, EEPROM at 0x810000 (.eeprom), the fuses at 0x820000 (.fuse: low,
// high, extended), the lock byte at 0x830000 (.lock) and the signature the program was built
// for at 0x840000 (.signature, least significant byte first). RAM (0x800000) has no contents
// of its own: initialised data is loaded into code memory after the code, where its section's
// load address says.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ElfReadProblem {
    None,
    CannotOpen,   // missing, not a regular file, too large or unreadable
    NotElf,       // no ELF magic
    Not32Bit,     // a 64-bit ELF: never an AVR program
    NotAvr,       // built for another machine
    Damaged,      // cut short, or headers that point outside the file
    NoContents,   // nothing that could be loaded into a chip
};

// Bytes that belong at Address, counted from the start of their memory.
struct ElfPiece {
    std::uint32_t Address = 0;
    std::vector<std::uint8_t> Bytes;
};

struct ElfContents {
    std::vector<ElfPiece> Code;
    std::vector<ElfPiece> Eeprom;
    // Low, high, extended: as many as the file gives (an older chip's program gives fewer).
    std::vector<std::uint8_t> Fuses;
    std::optional<std::uint8_t> Lock;
    // Most significant byte first, as a device's signature is read from the chip and written
    // in Device.ini.
    std::optional<std::array<std::uint8_t, 3>> Signature;
};

struct ElfReadResult {
    ElfReadProblem Problem = ElfReadProblem::None;
    ElfContents Contents;   // empty unless Problem is None
    bool Ok() const { return Problem == ElfReadProblem::None; }
};

ElfReadResult ReadElfFile(const std::string& fileName);

// Copies pieces into image (length bytes); bytes the pieces do not cover stay as they are.
// False when some byte lies at or beyond length (those bytes are left out).
bool CopyElfPieces(const std::vector<ElfPiece>& pieces, std::uint8_t* image, int length);

// The signature as Device.ini's devices hold it in one number, the first byte lowest.
std::int32_t ElfSignatureValue(const std::array<std::uint8_t, 3>& signature);

// True when the file begins with the ELF magic (a file that cannot be read does not).
bool HasElfMagic(const std::string& fileName);
