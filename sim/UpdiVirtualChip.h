#pragma once
// A UPDI chip on a serial adapter whose TX and RX are joined to its UPDI pin, behind the byte
// stream seam: every byte the host sends comes back as an echo, frames take their time at the
// set baud rate (12 bits each), and the chip answers after its guard time on the same wire.
// It speaks the data sheets' UPDI: breaks, SYNCH, the instruction set with REPEAT and the
// pointer, the control/status registers, the keys (NVM programming, chip erase, user row write),
// the reset request, the System Information Block; and the NVM controller of its version with
// its busy times, error flags and the lock. A baud rate above what its UPDI clock takes, or a
// frame that is not 8E2, reaches it as garbage: it stops answering until the next break.
//
// Time runs on a clock of its own, a VirtualClock in tests: a write advances nothing, the read
// that waits for the echo or the answer advances the clock to when they are on the wire (or by
// its timeout). On a clock that runs by itself (the window's Simulator) nothing is advanced: the
// simulated line is then only faster than a real one.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "serial/ByteStream.h"
#include "sim/UpdiChipFacts.h"

class Clock;

// The data sheets' rules that a kind chip lets pass; off by default, tests turn them on.
struct UpdiVirtualChipRules {
    // A break while the UPDI is in the middle of an instruction only aborts it: the second one
    // resets it.
    bool DoubleBreakNeeded = false;
    // After a break enables the UPDI, the SYNCH must start within 13.5 ms, or it disables itself.
    bool SynchTimeout = false;
    // A store to the NVM or a command while the controller is busy is refused with its error.
    bool BusyStoresRefused = false;
    // The host's bytes must come while the chip is not answering (the wire is shared).
    bool Collisions = false;
};
UpdiVirtualChipRules UpdiDataSheetRules();

struct UpdiVirtualChipCounters {
    std::uint64_t Opens = 0;
    std::uint64_t BytesFromHost = 0;
    std::uint64_t BytesToHost = 0;  // answers, not echoes
    std::uint64_t Breaks = 0;
    std::uint64_t Instructions = 0;
    std::uint64_t Garbage = 0;      // frames the chip could not take (baud, parity, collision)
    std::uint64_t NvmErrors = 0;
    std::uint64_t FlashWordWrites = 0;
    std::uint64_t PageCommands = 0;
    std::uint64_t ChipErases = 0;
};

class UpdiVirtualChip final : public ByteStream {
public:
    UpdiVirtualChip(UpdiChipFacts facts, Clock& clock);

    bool Open(const std::string& portName, const ByteStreamSettings& settings) override;
    PortOpenFailure LastOpenFailure() const override { return OpenFailure; }
    void Close() override;
    bool Reconfigure(const ByteStreamSettings& settings) override;
    bool Write(const std::uint8_t* data, int count) override;
    int Read(std::uint8_t* out, int count, int timeoutMs) override;
    bool Drain() override;
    bool DiscardInput() override;
    bool SendBreak(int durationMicros) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool Failed() const override { return LineFailed; }

    const UpdiChipFacts& Facts() const { return Chip; }
    bool IsOpen() const { return PortOpen; }

    // Contents, for tests (0xFF where erased).
    std::vector<std::uint8_t>& Flash() { return FlashMemory; }
    std::vector<std::uint8_t>& Eeprom() { return EepromMemory; }
    std::vector<std::uint8_t>& UserRow() { return UserRowMemory; }
    std::vector<std::uint8_t>& SignatureRow() { return SigRow; }
    // The fuse block by offset from its base (16 bytes; bytes the chip lacks stay 0xFF).
    std::array<std::uint8_t, 16>& Fuses() { return FuseBytes; }
    std::vector<std::uint8_t>& LockBytes() { return Lock; }
    // Locks the chip as a lock write and a reset would.
    void LockNow();
    bool Locked() const { return LockedNow; }
    bool InNvmProgramming() const { return NvmProg; }
    std::uint8_t UpdiClockSelect() const { return ClockSelect; }
    // SYSCFG0 sets the UPDI pin to another function (seen at the next reset): from then on only
    // 12 V would reach the chip, and the virtual chip answers nothing.
    bool UpdiPinLost() const;
    bool PinLostForGood() const { return PinLost; }

    const UpdiVirtualChipCounters& Counters() const { return Count; }
    void ResetCounters() { Count = {}; }
    void SetRules(const UpdiVirtualChipRules& rules) { Rules = rules; }

    // Faults of the wiring and the adapter.
    // TX not joined to RX: nothing comes back, not even an echo (and the chip hears nothing).
    void SetTxRxJoined(bool joined) { Joined = joined; }
    // The echo comes back with a bit wrong (a second driver on the line).
    void SetEchoCorrupted(bool corrupted) { EchoCorrupted = corrupted; }
    // No chip (or no power): the echo comes, no answer ever.
    void SetAbsent(bool absent) { Absent = absent; }
    bool IsAbsent() const { return Absent; }
    // After `operations` more stream operations every one fails (the adapter unplugged).
    void FailAfter(std::optional<std::uint64_t> operations) { OperationsLeft = operations; }
    void RefuseOpen(bool refuse) { OpenRefused = refuse; }
    // The NVM controller's busy time multiplied (a controller that never finishes: a large one).
    void SetNvmSlowdown(int factor) { Slowdown = factor; }
    // The UPDI clock stays at its default whatever is asked (a chip whose supply or BOD level
    // does not allow a faster one).
    void SetClockRaiseIgnored(bool ignored) { ClockRaiseIgnored = ignored; }
    // The zero byte a break leaves on RX comes this much after the break (a USB adapter's
    // latency timer), so that discarding the input right after the break does not catch it.
    void SetBreakByteDelay(std::int64_t micros) { BreakByteDelay = micros; }
    // The next NVM operation ends with the controller's error flag.
    void FailNextNvmOperation() { FailNextNvm = true; }

private:
    enum class Phase { Idle, Opcode, Operands, StoreData, KeyData, Repeat, StcsData };

    bool Usable();
    double FrameMicros() const;
    std::int64_t Now() const;
    void HostByte(std::uint8_t byte, std::int64_t at);
    void Answer(const std::vector<std::uint8_t>& bytes, std::int64_t after);
    void Garbage();
    void ResetUpdi();
    void Instruction(std::uint8_t opcode, std::int64_t at);
    void OperandsDone(std::int64_t at);
    void StoreUnit(std::int64_t at);
    void KeyDone(std::int64_t at);
    void WriteCs(std::uint8_t reg, std::uint8_t value, std::int64_t at);
    std::uint8_t ReadCs(std::uint8_t reg, std::int64_t at);
    void ReleaseReset(std::int64_t at);

    // The data space.
    std::optional<std::uint8_t> Load(std::uint32_t address, std::int64_t at);
    void Store(std::uint32_t address, std::uint8_t value, std::int64_t at, bool word, std::uint8_t high);
    bool NvmBusy(std::int64_t at) const { return at < BusyUntil; }
    void NvmError(std::uint8_t code);
    void StartBusy(std::int64_t at, std::int64_t micros, bool flash);
    void NvmCommand(std::uint8_t command, std::int64_t at);
    void NvmStoreV0(std::uint32_t address, std::uint8_t value, std::int64_t at);
    void NvmStoreV2(std::uint32_t address, std::uint8_t value, std::int64_t at, bool word, std::uint8_t high);
    std::uint8_t* Byte(std::uint32_t address, int* region = nullptr);
    void EraseChip();
    bool LockOpen() const;
    bool EepromSaved() const;

    UpdiChipFacts Chip;
    Clock& Time;
    void Advance(std::int64_t microseconds);

    std::vector<std::uint8_t> FlashMemory, EepromMemory, UserRowMemory, SigRow, Lock;
    std::array<std::uint8_t, 16> FuseBytes{};

    // The port and the wire.
    bool PortOpen = false;
    ByteStreamSettings Settings;
    std::int64_t HostFreeAt = 0;  // when the host's last frame has left
    std::int64_t ChipFreeAt = 0;  // when the chip's last answer has left
    std::deque<std::pair<std::uint8_t, std::int64_t>> Received;  // bytes for the host, and when they are there

    // The UPDI.
    bool Enabled = false;
    bool InError = false;
    std::int64_t EnabledAt = 0;
    bool SynchSeen = false;
    std::uint8_t ClockSelect = 0x03;
    std::uint8_t ControlA = 0, ControlB = 0;
    std::uint8_t KeyStatus = 0;
    bool ResetHeld = false;
    bool NvmProg = false;
    bool UserRowProg = false;
    bool LockedNow = false;
    std::int64_t ErasingUntil = 0;  // a chip erase by key running out of reset
    Phase Step = Phase::Idle;
    std::uint8_t Opcode = 0;
    std::vector<std::uint8_t> Operands;
    std::size_t OperandsNeeded = 0;
    std::uint32_t Pointer = 0;
    std::uint32_t StsAddress = 0;
    bool PinLost = false;
    int RepeatsLeft = 0;  // more units of the current LD/ST
    int PendingRepeat = 0;
    std::vector<std::uint8_t> UnitBytes;
    std::vector<std::uint8_t> UserRowBuffer;

    // The NVM controller.
    std::int64_t BusyUntil = 0;
    bool BusyFlash = false;
    std::uint8_t Command = 0;
    std::uint8_t StatusError = 0;
    std::uint16_t DataRegister = 0;
    std::uint32_t AddrRegister = 0;
    std::map<std::uint32_t, std::uint8_t> PageBuffer;

    UpdiVirtualChipRules Rules;
    UpdiVirtualChipCounters Count;
    bool Joined = true, EchoCorrupted = false, Absent = false, OpenRefused = false, LineFailed = false;
    bool FailNextNvm = false;
    bool ClockRaiseIgnored = false;
    std::int64_t BreakByteDelay = 0;
    int Slowdown = 1;
    std::optional<std::uint64_t> OperationsLeft;
    PortOpenFailure OpenFailure = PortOpenFailure::None;
};
