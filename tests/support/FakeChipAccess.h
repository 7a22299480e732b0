#pragma once
// A programmer at the memory level and nothing below: its chip is a few arrays, and every
// ChipAccess operation works on them at once. The commands run on it as on any programmer, so a
// test over it shows that they need nothing but ChipAccess. It keeps to the interface's rules:
// operations outside a stay make one of their own, nothing reaches the chip under a stop, a
// memory it lacks is NotSupported, and a read it is told to fail gives no value.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chip/ChipAccess.h"

class FakeChipAccess final : public ChipAccess {
public:
    FakeChipAccess(std::uint32_t signature, int codeBytes, int dataBytes);

    // The chip.
    std::uint32_t Signature;
    std::vector<std::uint8_t> Flash;
    std::vector<std::uint8_t> Eeprom;
    std::array<std::uint8_t, 3> Fuses{0x62, 0xD9, 0xFF};
    std::uint8_t LockBits = 0x03;  // bit 0 LB1, bit 1 LB2, 0 where programmed
    // No chip answers: Begin fails as a chip that never echoes.
    bool Absent = false;
    // Reads of this memory fail after this many bytes (a programmer pulled out mid-read).
    std::optional<Memory> FailingRead;
    int BytesBeforeFailure = 0;

    // What was done, in order: "begin", "end", "signature", "erase", "read code 1024",
    // "write data 512", "verify code 1024", "fuse read 1", "fuse write 1=D9", "lock read",
    // "lock write 2".
    std::vector<std::string> Log;
    int OpenStays = 0;  // stays begun and not ended

    ChipAbilities Can() const override;
    Outcome Begin(ChipHost& host) override;
    void End(ChipHost& host) override;
    bool Failed() const override { return PulledOut; }
    Result<std::uint32_t> ReadSignature(ChipHost& host) override;
    Outcome Erase(ChipHost& host) override;
    Outcome ReadMemory(ChipHost& host, Memory memory, std::uint8_t* image, int count) override;
    Outcome WriteMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                        const ErasedBeforeWrite& erased) override;
    Outcome VerifyMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count) override;
    Outcome ReadBytes(ChipHost& host, Memory memory, std::uint32_t address, std::uint8_t* out, int count) override;
    Result<std::uint8_t> ReadFuse(ChipHost& host, int fuse) override;
    Outcome WriteFuse(ChipHost& host, int fuse, std::uint8_t value) override;
    Result<LockState> ReadLock(ChipHost& host) override;
    Outcome WriteLock(ChipHost& host, int level) override;

private:
    std::vector<std::uint8_t>* MemoryOf(Memory memory);
    // Begins a stay where the caller is outside one; false (why in outcome) when it cannot.
    bool StayFor(ChipHost& host, bool& began, Outcome& outcome);
    void EndStay(ChipHost& host, bool began);
    bool PulledOut = false;
};
