#pragma once
// One device as the catalogue knows it: its name, the file its section came from, how it is
// programmed, and its facts as lists (memories and fuses), so that a chip with the three classic
// fuses and a chip with nine fuses by name are the same kind of record. The interface facts sit
// beside the lists: the classic record (instructions, waits, fuse forms) for a part programmed
// with the 4-byte serial instructions, the UPDI facts for a part programmed through UPDI.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceParams.h"
#include "device/FuseGuardRule.h"
#include "device/FuseLayout.h"
#include "device/Memory.h"

enum class ProgrammingInterface {
    Isp,   // the 4-byte serial programming instructions (SPI, with RESET held)
    Updi,  // the one-pin UPDI link and the chip's NVM controller
};

struct MemoryInfo {
    Memory Kind = Memory::Code;
    std::uint32_t Size = 0;      // bytes
    std::uint32_t PageSize = 0;  // bytes; 0 written byte by byte
    // Where the memory starts as the programming interface addresses it: 0 for the classic
    // parts, the UPDI address for the others (tinyAVR flash 0x8000, AVR Dx flash 0x800000).
    std::uint32_t Base = 0;
    bool Readable = true;
    bool Writable = true;
};

struct FuseInfo {
    // As the user names it: "low", "high", "extended" for the classic parts; the data sheet's
    // register name for UPDI parts ("WDTCFG", "SYSCFG0"), compared without regard to case.
    std::string Name;
    // Other names the same fuse goes by ("CODESIZE" for APPEND).
    std::vector<std::string> Aliases;
    // UPDI parts: the fuse's address in the data space. Classic parts: none (their fuse forms
    // in the classic record say how each is read and written).
    std::optional<std::uint32_t> Address;
    // The named bits and the factory value, where known.
    FuseByteLayout Layout;
    bool Readable = true;
    bool Writable = true;
};

// The facts of a UPDI part that are not memories or fuses.
struct UpdiFacts {
    int NvmVersion = 0;         // the NVM controller's generation, as the System Information Block tells it
    std::string Family;         // the SIB's family ID, trimmed: "tinyAVR", "megaAVR", "AVR"
    int AddressBits = 16;       // 24 where some memory lies above 0xFFFF
    std::uint32_t NvmBase = 0x1000;   // the NVMCTRL registers
    std::uint32_t LockAddress = 0;    // the lock byte (or lock key)
    int LockSize = 1;
    int HighVoltageVariant = 0; // 0 shared pin, 12 V on UPDI; 1 dedicated pin; 2 shared pin, 12 V on RESET
};

struct DeviceRecord {
    std::string Name;        // the section name: "ATmega328P"
    std::string SourceFile;  // the device file the section came from
    ProgrammingInterface Interface = ProgrammingInterface::Isp;
    // Byte n at bits 8n..8n+7, byte 0 first read (0x0F951E for 1E 95 0F), as TDeviceParams.
    std::int32_t Signature = 0;
    std::vector<MemoryInfo> Memories;
    // The classic parts: low, high, extended (the ones the chip has), so that the index of a
    // fuse is the selector of its instruction.
    std::vector<FuseInfo> Fuses;
    std::vector<FuseGuardRule> Guard;
    // Only for Interface Isp.
    std::optional<TDeviceParams> Isp;
    // Only for Interface Updi.
    std::optional<UpdiFacts> Updi;

    const MemoryInfo* Find(Memory kind) const;
    // The index of the fuse of that name or alias, without regard to case.
    std::optional<int> FindFuse(std::string_view name) const;
};
