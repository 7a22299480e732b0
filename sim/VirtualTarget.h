#pragma once
// A virtual AVR chip seen at its pins, as a line backend: the break holds RESET, RTS is SCK,
// DTR is MOSI and CTS answers MISO. It speaks the serial programming protocol of the
// datasheets in SPI mode 0, most significant bit first: MOSI is taken on the rising SCK edge,
// MISO changes after the falling edge (bit 7 of a byte is on MISO when the byte starts).
//
// Self-timed writes run on the shared Clock. While one runs, an instruction that would write
// is lost, and reading a location being written answers the chip's data-polling value.
// Reads forbidden by the lock bits answer the low byte of the address asked for: a stand-in
// for the unreadable array that never looks blank and never matches a real image.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line/LineBackend.h"
#include "sim/ChipDescription.h"

class Clock;

// The data sheets' rules for entering programming mode that a kind chip lets pass. Off by
// default, so that the Simulator stays quick to try; tests turn them on.
struct VirtualTargetRules {
    // After RESET is asserted the chip takes no clocked bit for this long (the data sheets ask
    // for at least 20 ms before Programming Enable).
    std::int64_t EnableDelayMicros = 0;
    // The first reset after the port opens finds the chip's frame this many bits in, as stray
    // SCK edges while the port or an adapter's bit-bang mode came up would leave it (1 to 31;
    // 0 for none). A positive RESET pulse starts the frame afresh.
    int OpenGlitchBits = 0;
};

// The strict rules as the data sheets give them, with the frame off by openGlitchBits at open.
VirtualTargetRules DataSheetRules(int openGlitchBits = 0);

struct VirtualTargetCounters {
    std::uint64_t Opens = 0;           // successful opens
    std::uint64_t LineOperations = 0;  // DTR, RTS, break and CTS operations, failed ones too
    std::uint64_t DtrSets = 0;
    std::uint64_t RtsSets = 0;
    std::uint64_t BreakSets = 0;
    std::uint64_t CtsReads = 0;
    std::uint64_t Instructions = 0;        // four-byte instructions received while reset was held
    std::uint64_t ProgrammingEnables = 0;  // Programming Enable instructions that were echoed
    std::uint64_t LostWrites = 0;          // writing instructions dropped because the chip was busy
    std::uint64_t DtrRtsSets = 0;          // DTR and RTS set in one operation
    // Line operations out of the order the chip needs while reset is held: MOSI changed in the
    // same operation as SCK rising (the chip may take either level), or MISO sampled while SCK
    // is low (the chip has already shifted out the next bit).
    std::uint64_t OrderViolations = 0;
    std::uint64_t Writes = 0;              // self-timed writes started: erase, memory, fuses, lock bits
};

class VirtualTarget final : public LineBackend {
public:
    VirtualTarget(ChipDescription chip, Clock& clock);

    // LineBackend. Line operations on a closed target, or on a line made to fail, return false
    // and change nothing. Closing releases every line: reset ends, the chip runs.
    bool Open(const std::string& portName) override;
    // A refused or already open port is in use; a line made to fail is an adapter unplugged.
    PortOpenFailure LastOpenFailure() const override { return OpenFailure; }
    void Close() override;
    bool Purge() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;
    bool GetCts(bool& asserted) override;
    // Both lines in one operation. When SCK rises in it, the chip takes MOSI as it stood before
    // (the new level has not settled), and the operation counts as an order violation if MOSI
    // changed.
    bool SetDtrRts(bool dtr, bool rts) override;

    const ChipDescription& Chip() const { return Description; }

    // The chip's contents, for tests and the state file (unprogrammed bytes are 0xFF; fuse
    // and lock bits are 0 when programmed).
    std::vector<std::uint8_t>& Flash() { return FlashMemory; }
    std::vector<std::uint8_t>& Eeprom() { return EepromMemory; }
    std::array<std::uint8_t, 3>& Fuses() { return FuseBytes; }
    std::uint8_t& LockBits() { return LockByte; }  // bit 0 LB1, bit 1 LB2, then the boot lock bits
    const std::vector<std::uint8_t>& Flash() const { return FlashMemory; }
    const std::vector<std::uint8_t>& Eeprom() const { return EepromMemory; }
    const std::array<std::uint8_t, 3>& Fuses() const { return FuseBytes; }
    std::uint8_t LockBits() const { return LockByte; }

    bool IsOpen() const { return LineOpen; }
    bool InProgrammingMode() const { return Enabled; }
    bool IsBusy() const;

    const VirtualTargetCounters& Counters() const { return Count; }
    void ResetCounters() { Count = {}; }

    void SetRules(const VirtualTargetRules& rules) { Rules = rules; }
    const VirtualTargetRules& CurrentRules() const { return Rules; }

    // No chip in the socket: the lines go nowhere and MISO, driven by nothing, reads 1.
    void SetAbsent(bool absent) { Absent = absent; }
    bool IsAbsent() const { return Absent; }

    // Fault injection.
    // The next `count` Programming Enable instructions get no echo and do not enable
    // programming; a negative count means every one (a chip that never answers). The chip
    // answers them one bit out of step, as a chip whose clock is too slow for SCK does: the
    // second byte comes back a bit late, so MISO moves but never echoes.
    void FailProgrammingEnables(int count) { EnableFailuresLeft = count; }
    // MISO stuck at a level whatever the chip drives; nullopt frees it.
    void SetStuckMiso(std::optional<bool> level) { StuckMiso = level; }
    // After `operations` more line operations (opens included) every one fails until this is
    // called again; nullopt: the line never fails.
    void FailLineAfter(std::optional<std::uint64_t> operations);
    // Open refuses, as for a port another program holds.
    void RefuseOpen(bool refuse) { OpenRefused = refuse; }

    // Strict rules of real chips, off by default to keep the simulator kind.
    // Fuse bits the chip does not have (ChipDescription::FuseBitsPresent) read 1, whatever was
    // written: the ATmega328P's extended fuse written 05 reads FD.
    void SetUnusedFuseBitsReadOne(bool on) { UnusedFuseBitsReadOne = on; }

private:
    enum class BusyKind { None, Flash, Eeprom, Other };

    bool LineUsable();
    void ClockTo(bool sck);
    void EnterReset();
    void LeaveReset();
    void RisingEdge();
    void FallingEdge();
    void ByteReceived(int index);
    bool FrameIsProgrammingEnable() const;
    std::uint8_t AnswerFor() const;  // the fourth byte's answer to the instruction in Frame
    void Execute();
    bool StartWrite(std::uint32_t microseconds, BusyKind kind, std::uint32_t first,
                    std::uint32_t count, bool pageWrite);
    std::uint8_t ReadFlashByte(std::uint32_t byteAddress) const;
    std::uint8_t ReadEepromByte(std::uint32_t address) const;
    std::uint8_t PollValue(BusyKind kind, std::uint32_t address, bool& polling) const;
    std::uint32_t FlashWordAddress() const;  // from Frame[1..2] and the extended address
    std::uint8_t LockAnswer() const;
    std::uint8_t FuseAnswer(int fuse) const;
    bool ReadLocked() const { return (LockByte & 0x02) == 0; }
    bool WriteLocked() const { return (LockByte & 0x03) != 0x03; }
    void ChipErase();

    ChipDescription Description;
    Clock& TargetClock;

    std::vector<std::uint8_t> FlashMemory;
    std::vector<std::uint8_t> EepromMemory;
    std::array<std::uint8_t, 3> FuseBytes{};
    std::uint8_t LockByte = 0xFF;
    std::vector<std::uint8_t> FlashPageBuffer;
    std::vector<std::uint8_t> EepromPageBuffer;
    std::vector<bool> EepromPageLoaded;
    std::uint8_t ExtendedAddress = 0;

    // The self-timed write in progress.
    BusyKind Busy = BusyKind::None;
    std::int64_t BusyStart = 0;
    std::int64_t BusyUntil = 0;
    std::uint32_t BusyFirst = 0;  // byte address range of the memory being written
    std::uint32_t BusyCount = 0;
    bool BusyIsPageWrite = false;

    // Pins and the serial programming shift state.
    bool LineOpen = false;
    bool ResetHeld = false;
    bool Sck = false;
    bool Mosi = false;
    bool Enabled = false;
    std::int64_t ResetSince = 0;  // when RESET was last asserted
    bool GlitchPending = false;   // the port has opened and reset not been asserted since
    int BitCount = 0;  // bits taken in the current instruction, 0..31
    std::uint8_t InShift = 0;
    std::uint8_t OutShift = 0;
    std::uint8_t NextOut = 0;
    std::array<std::uint8_t, 4> Frame{};
    bool EchoThisFrame = false;

    VirtualTargetRules Rules;
    bool Absent = false;

    // Faults.
    int EnableFailuresLeft = 0;
    std::optional<bool> StuckMiso;
    std::optional<std::uint64_t> OperationsBeforeFailure;
    bool OpenRefused = false;
    bool UnusedFuseBitsReadOne = false;
    PortOpenFailure OpenFailure = PortOpenFailure::None;

    VirtualTargetCounters Count;
};
