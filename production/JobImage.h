#pragma once
// An image file of a production job, loaded for one memory of the job's device: which bytes
// the file gives (the rest stays 0xFF, erased), so that the job can tell whether its serial
// number would cover data of the file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "production/ProductionProblem.h"
#include "production/SerialNumber.h"

struct JobImageLoad {
    std::vector<std::uint8_t> Bytes;  // the memory's size; 0xFF where the file gives nothing
    std::vector<bool> Given;          // true where the file gives a byte (0xFF ones too)
    bool GivesAnything = false;
    bool Elf = false;  // the file is an ELF program
    // The signature an ELF program was built for, most significant byte first, where it says.
    std::optional<std::array<std::uint8_t, 3>> ElfSignature;
    std::optional<ProductionProblem> Problem;  // the file cannot be used; About is entry
};

// Loads file (any form ImageFormatOfFile tells: Intel HEX, S-records, .bin from address 0, or
// the memory's part of an ELF program) for a memory of size bytes. entry: the job's entry that
// names the file, for a message. A file that cannot be read, is damaged, or gives a byte at or
// beyond size is refused.
JobImageLoad LoadJobImage(const std::filesystem::path& file, SerialMemory memory, std::size_t size,
                          const std::string& entry);

inline constexpr const char* JobImageUnreadableMessage = "The image file cannot be read";
inline constexpr const char* JobImageDamagedMessage = "The image file has a checksum error or a malformed record";
inline constexpr const char* JobImageBeyondDeviceMessage = "The image file holds data beyond the end of the device's memory";
