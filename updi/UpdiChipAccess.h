#pragma once
// A chip programmed through UPDI on a serial adapter (SerialUPDI: TX and RX of any USB-serial
// adapter joined through a resistor to the UPDI pin), at the memory level: the commands' one way
// to such a chip.
//
// Begin opens the port at a rate the chip's default UPDI clock takes, starts the link, raises
// the UPDI clock and the baud rate where the rate asked for needs it, checks the System
// Information Block against the device record, and enters NVM programming with its key and a
// reset. End resets the chip (it runs its program), switches the UPDI off and closes the port.
// A locked chip is told (ChipLocked); only Erase reaches it, by the chip-erase key.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chip/ChipAccess.h"
#include "device/DeviceRecord.h"
#include "serial/ByteStream.h"
#include "updi/UpdiLink.h"
#include "updi/UpdiNvm.h"

// Makes the byte stream of one stay (the tty; a virtual chip in tests).
using UpdiStreamSource = std::function<std::unique_ptr<ByteStream>()>;

inline constexpr int DefaultUpdiBaud = 115200;

class UpdiChipAccess final : public ChipAccess {
public:
    // device: a record with Interface Updi. baud: the rate to program at (any the adapter takes;
    // above what the chip's UPDI can take at its fastest clock, Begin refuses it).
    UpdiChipAccess(DeviceRecord device, int baud, UpdiStreamSource streams);
    // A chip access for whatever UPDI part is on the line, for finding out which it is: it
    // starts the link and reads the System Information Block without checking them against a
    // record, and reads the signature row's device ID; it can do nothing else.
    static std::unique_ptr<UpdiChipAccess> ForAnyPart(int baud, UpdiStreamSource streams);
    ~UpdiChipAccess() override;

    ChipAbilities Can() const override;
    Outcome Begin(ChipHost& host) override;
    void End(ChipHost& host) override;
    bool Failed() const override;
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

    const DeviceRecord& Device() const { return Record; }
    bool ReachesAnyPart() const { return AnyPart; }
    // What the chip said of itself at the last Begin: its UPDI revision and SIB text.
    int UpdiRevision() const { return Revision; }
    const std::string& SystemInformation() const { return Sib; }
    // The rate the last stay ran at, and the UPDI clock it set for it (4 MHz: left at its default).
    int Baud() const { return RequestedBaud; }
    int UpdiClockMHz() const { return ClockMHz; }

private:
    class Stay;
    Outcome Connect(ChipHost& host);
    Outcome EnterNvmProgramming(ChipHost& host);
    Outcome EraseByKey(ChipHost& host);
    Outcome LinkFailure(ChipHost& host, Outcome during);
    Outcome Told(ChipHost& host, LinkTrouble trouble);
    Outcome NvmOutcome(ChipHost& host, Outcome nvm);
    void CloseStream();
    Outcome Transfer(ChipHost& host, Memory memory, std::uint8_t* into, const std::uint8_t* against, int count);

    DeviceRecord Record;
    bool AnyPart = false;
    int RequestedBaud;
    UpdiStreamSource Streams;
    std::unique_ptr<ByteStream> Stream;
    std::unique_ptr<UpdiLink> Link;
    std::unique_ptr<UpdiNvm> Nvm;
    bool InStay = false;
    int Revision = 0;
    std::string Sib;
    int ClockMHz = 4;
};

// The lock values of the two kinds of lock: the lock byte (version 0) and the 32-bit key.
inline constexpr std::uint8_t UpdiLockByteOpen = 0xC5;
inline constexpr std::uint8_t UpdiLockByteLocked = 0x3A;
inline constexpr std::uint32_t UpdiLockKeyOpen = 0x5CC5C55C;
inline constexpr std::uint32_t UpdiLockKeyLocked = 0xA33A3AA3;
