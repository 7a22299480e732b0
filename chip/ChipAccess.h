#pragma once
// The one way the commands, the fuse panel, pelorix-cli and the production workers reach a
// chip: at the level of memories, fuses and the lock, whatever programmer and programming
// interface lie below. Each programmer gives one (OpenProgrammer); the session holds it.
//
// Stays in programming mode: Begin enters programming mode and End leaves it, always letting
// the chip go (reset released, port or adapter closed), whatever failed. An operation called
// outside a stay makes a stay of its own around itself, as the classic sequence does for every
// step; called inside one, it works in it.
//
// Every operation tells its outcome (chip/Result.h for those that read): a read that could not be
// made never gives a stand-in byte. Where the programmer or the chip cannot do what is asked,
// the outcome is NotSupported and nothing is sent. A stop request (host.StopRequested()) ends a
// transfer at its next byte or block, with the chip let go.
#include <cstdint>
#include <functional>
#include <vector>

#include "chip/ChipHost.h"
#include "chip/Outcome.h"
#include "chip/Result.h"
#include "device/Memory.h"

// What this chip on this programmer can do: typed answers, asked before anything is sent.
struct ChipAbilities {
    struct MemoryUse {
        Memory Kind = Memory::Code;
        bool Read = false;
        bool Write = false;
    };
    struct FuseUse {
        int Fuse = 0;  // the index in the device record's list of fuses
        bool Read = false;
        bool Write = false;
    };
    std::vector<MemoryUse> Memories;
    std::vector<FuseUse> Fuses;
    bool ReadSignature = false;
    bool Erase = false;
    bool ReadLock = false;
    bool WriteLock = false;
    // The programmer can tell how the chip's data line looked when it did not answer (every bit
    // 1, every bit 0): a bit-bang line can; a programmer with firmware of its own cannot.
    bool LineDiagnosis = false;

    bool CanRead(Memory kind) const;
    bool CanWrite(Memory kind) const;
    bool CanReadFuse(int fuse) const;
    bool CanWriteFuse(int fuse) const;
};

// The lock as a chip holds it: its bits in the device's own form (classic parts: bit 0 LB1,
// bit 1 LB2, 0 where programmed; UPDI parts: the lock byte), and the protect level they amount
// to (0 none, 1 programming disabled, 2 programming and verification disabled; -1 for none of
// those, such as a boot lock bit programmed alone).
struct LockState {
    std::uint8_t Bits = 0xFF;
    int Level = -1;
    // The whole byte the chip answered, as its fuses are read (boot lock bits and bits the chip
    // lacks with it): what a production log records.
    std::uint8_t Byte = 0xFF;
};

// How a memory write treats the bytes that an erased chip already holds. Asked by the write at
// each page start (and at each byte of a memory written byte by byte): true when the chip was
// erased before this write, so that a page (or byte) of 0xFF only is neither loaded nor
// committed. Empty: every byte is written.
using ErasedBeforeWrite = std::function<bool()>;

class ChipAccess {
public:
    virtual ~ChipAccess() = default;

    // For the session's device record, on this programmer.
    virtual ChipAbilities Can() const = 0;

    // Enters programming mode: Done, or why not (host.LastLinkDiagnosis says what the link
    // showed). Stopped, with nothing sent, while the host has a stop request.
    virtual Outcome Begin(ChipHost& host) = 0;
    // Leaves programming mode; lets the chip go whatever state the programmer is in. Does nothing
    // outside a stay, where the chip is not held.
    virtual void End(ChipHost& host) = 0;
    // The programmer failed (unplugged, a transfer refused) since it was last opened: nothing
    // more reaches the chip until the next stay.
    virtual bool Failed() const = 0;

    // The signature bytes at addresses 0, 1 and 2: byte n of the value at bits 8n..8n+7.
    virtual Result<std::uint32_t> ReadSignature(ChipHost& host) = 0;
    // The chip erase (flash and EEPROM, and on UPDI parts the lock; the user row as the chip's
    // rules say), with its wait.
    virtual Outcome Erase(ChipHost& host) = 0;

    // The first count bytes of a memory to or from image (count within the memory's size),
    // showing progress on the host. A verify compares with image, or with the erased value
    // 0xFF where image is nullptr, and ends in VerifyMismatch at the first byte that differs.
    virtual Outcome ReadMemory(ChipHost& host, Memory memory, std::uint8_t* image, int count) = 0;
    virtual Outcome WriteMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count,
                                const ErasedBeforeWrite& erased) = 0;
    virtual Outcome VerifyMemory(ChipHost& host, Memory memory, const std::uint8_t* image, int count) = 0;
    // count bytes of a memory from address on, without progress: a look at a few bytes (a serial
    // number), inside a stay or in one of its own.
    virtual Outcome ReadBytes(ChipHost& host, Memory memory, std::uint32_t address, std::uint8_t* out,
                              int count) = 0;

    // A fuse by its index in the device record's list of fuses. WriteFuse sends the value with
    // the record's guard applied (device/FuseGuard.h: no value may lock the programmer out); it
    // does not read the fuse back.
    virtual Result<std::uint8_t> ReadFuse(ChipHost& host, int fuse) = 0;
    virtual Outcome WriteFuse(ChipHost& host, int fuse, std::uint8_t value) = 0;

    virtual Result<LockState> ReadLock(ChipHost& host) = 0;
    // Writes the lock bits of a protect level (0..2); NotSupported for another level. It does
    // not read them back.
    virtual Outcome WriteLock(ChipHost& host, int level) = 0;
};
