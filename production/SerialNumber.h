#pragma once
// The serial number a production run writes into each chip: where it lies (code memory,
// EEPROM or a UPDI chip's user row, an address), how many bytes it takes and in what form. A chip's image is a copy of
// the job's with the number's bytes put in their place; the job's own images stay as loaded.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/Memory.h"

enum class SerialMemory { Code, Eeprom, UserRow };

// The chip's memory of that name.
inline Memory ChipMemoryOf(SerialMemory memory) {
    switch (memory) {
    case SerialMemory::Code: return Memory::Code;
    case SerialMemory::Eeprom: return Memory::Data;
    case SerialMemory::UserRow: return Memory::UserRow;
    }
    return Memory::Data;
}

enum class SerialForm {
    LittleEndian,  // binary, least significant byte first (as avr-gcc keeps an integer)
    BigEndian,     // binary, most significant byte first
    Decimal,       // ASCII digits, a fixed number of them, leading zeros: 4 digits of 42 are "0042"
};

struct SerialNumberPlace {
    SerialMemory Memory = SerialMemory::Eeprom;
    std::uint32_t Address = 0;  // of the first byte, counted from the start of the memory
    int Width = 4;              // bytes; for Decimal, digits
    SerialForm Form = SerialForm::LittleEndian;
};

// The widths a form takes: 1 to 8 bytes binary, 1 to 19 digits decimal (the most any serial
// number can need, see MaxSerialNumber).
inline constexpr int MaxBinarySerialWidth = 8;
inline constexpr int MaxDecimalSerialWidth = 19;
bool SerialWidthAllowed(SerialForm form, int width);

// The largest serial number a job may name: the counter adds a step of at most this much to a
// number of at most this much, and the sum must not overflow 64 bits.
inline constexpr std::uint64_t MaxSerialNumber = 0x7FFF'FFFF'FFFF'FFFFull;

// The largest number the form holds in width bytes (or digits); 0 for a width it does not take.
std::uint64_t LargestSerialNumber(SerialForm form, int width);

// number's bytes in the form, width of them; nothing when the width is not allowed or the
// number does not fit (a number is never cut to fit: two chips would share it).
std::optional<std::vector<std::uint8_t>> EncodeSerialNumber(std::uint64_t number, SerialForm form, int width);
// The number the bytes hold in the form; nothing when they hold none (a decimal place with
// something other than digits, as a chip never written has).
std::optional<std::uint64_t> DecodeSerialNumber(const std::vector<std::uint8_t>& bytes, SerialForm form);

// Whether the place lies wholly inside a memory of memorySize bytes.
bool SerialPlaceFits(const SerialNumberPlace& place, std::uint64_t memorySize);

// A copy of image (the memory the place names) with number at its place; nothing when the
// number does not fit the width or the place does not lie inside the image.
std::optional<std::vector<std::uint8_t>> ImageWithSerialNumber(const std::vector<std::uint8_t>& image,
                                                               const SerialNumberPlace& place, std::uint64_t number);
// The number at the place in image (a chip's memory read back); nothing as DecodeSerialNumber,
// or when the place does not lie inside the image.
std::optional<std::uint64_t> SerialNumberIn(const std::vector<std::uint8_t>& image, const SerialNumberPlace& place);
