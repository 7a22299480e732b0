#pragma once
// The fuse bytes of one chip by name, as FuseBits.ini (beside Device.ini) holds them: for each
// fuse byte its named bits with their descriptions and its factory value. A bit is programmed
// when it reads 0.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniFile;

// Fuse bytes by index, as ReadFuse and WriteFuse number them: 0 low, 1 high, 2 extended.
inline constexpr int MaxFuseBytes = 3;

struct FuseBit {
    std::string Name;         // as the data sheets write it: SPIEN, CKDIV8
    std::string Description;  // one line; may be empty
    bool operator==(const FuseBit&) const = default;
};

struct FuseByteLayout {
    std::array<std::optional<FuseBit>, 8> Bits;  // by bit number; empty for a bit without a name
    std::optional<std::uint8_t> FactoryValue;    // empty where the data gives none
    bool operator==(const FuseByteLayout&) const = default;
};

struct FuseBitPosition {
    int Fuse = 0;
    int Bit = 0;
};

struct FuseLayout {
    std::string Chip;                  // the chip the facts were taken for
    std::vector<FuseByteLayout> Fuses; // 1 to 3 of them: low, then high, then extended

    // The fuse byte of that index, or nullptr when the chip has no such fuse.
    const FuseByteLayout* Fuse(int fuse) const;
    // Where the bit of that name is (names compared without regard to case).
    std::optional<FuseBitPosition> Find(std::string_view name) const;

    bool operator==(const FuseLayout&) const = default;
};

// Letters, digits and underscores, as the C names the data comes from (avr-libc has "_32OEN").
bool ValidBitName(std::string_view name);

// value with bit programmed (0) or unprogrammed (1).
inline std::uint8_t WithFuseBit(std::uint8_t value, int bit, bool programmed) {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    return static_cast<std::uint8_t>(programmed ? (value & ~mask) : (value | mask));
}

struct FuseLayoutLookup {
    // Empty when the file does not know the chip, or when its entry cannot be used.
    std::optional<FuseLayout> Layout;
    // The entry that cannot be used, as "[section] key=value" or "[section] what is wrong";
    // empty when there is nothing wrong.
    std::string Problem;
};

// A section of the file: its signature (three bytes, address 0 first, as six hex digits) and
// the chip's name after a blank, "[1E950F ATmega328P]".
FuseLayoutLookup LoadFuseLayoutSection(const IniFile& fuseBits, const std::string& section);
// The same for a section already read: its name and its entries, as IniFile gives them.
FuseLayoutLookup LoadFuseLayoutEntries(const std::string& section,
                                       const std::vector<std::pair<std::string, std::string>>& entries);

// The signature and chip name of a section name, "1E950F ATmega328P"; nothing when the name is
// not of that form.
std::optional<std::pair<std::uint32_t, std::string>> SplitFuseBitsSectionName(std::string_view section);

// The layout of a device of Device.ini: the section with the device's signature (DeviceParams'
// form, byte n in bits 8n..8n+7). Where chips share a signature, the one whose name has the
// longest start in common with the device's name (ATtiny13A takes ATtiny13A's, ATmega164P
// ATmega164PA's); the first in the file on a tie. (FuseBitsTable does the same for a file
// read once.)
FuseLayoutLookup FindFuseLayout(const IniFile& fuseBits, const std::string& deviceName,
                                std::int32_t signature);

// What the user is told when the selected device's entry cannot be used (English; translated
// where it is shown, followed by the lookup's Problem).
inline constexpr const char* FuseLayoutRefusalMessage =
    "The fuse bits of this device in FuseBits.ini are not valid; the fuse bits built into the program are used.";

// What the user is told when bits by name are asked of a device the file does not know.
inline constexpr const char* NoFuseBitNamesMessage = "No fuse bits by name are known for this device";
