#include "sim/UpdiVirtualChip.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "sim/UpdiWire.h"

using namespace updisim;

namespace {

enum Region { None = 0, FlashRegion, EepromRegion, UserRowRegion, SigRowRegion, FuseRegion, LockRegion };

// The guard time before the UPDI answers, in bits, by GTVAL.
constexpr int GuardBits[8] = {128, 64, 32, 16, 8, 4, 2, 2};
// After a break enables the UPDI, the SYNCH must start within this (counted on its 4 MHz clock).
constexpr std::int64_t SynchWindowMicros = 13500;

// Version 2's error codes (STATUS bits 6..4).
constexpr std::uint8_t IllegalCommand = 0x01;
constexpr std::uint8_t DoubleSelect = 0x03;
constexpr std::uint8_t OngoingProgramming = 0x04;

}  // namespace

UpdiVirtualChipRules UpdiDataSheetRules() { return {true, true, true, true}; }

UpdiVirtualChip::UpdiVirtualChip(UpdiChipFacts facts, Clock& clock)
    : Chip(std::move(facts)), Time(clock)
{
    FlashMemory.assign(Chip.FlashSize, 0xFF);
    EepromMemory.assign(Chip.EepromSize, 0xFF);
    UserRowMemory.assign(Chip.UserRowSize, 0xFF);
    SigRow.assign(Chip.SigRowSize, 0x00);
    std::copy(Chip.Signature.begin(), Chip.Signature.end(), SigRow.begin());
    // A serial number of the chip's own.
    for (std::size_t k = 3; k < SigRow.size(); ++k) SigRow[k] = static_cast<std::uint8_t>(0x30 + k * 7);
    FuseBytes.fill(0xFF);
    for (auto [offset, value] : Chip.Fuses) FuseBytes[static_cast<std::size_t>(offset)] = value;
    Lock.assign(static_cast<std::size_t>(Chip.LockSize), 0);
    if (Chip.LockSize == 1) Lock[0] = 0xC5;
    else Lock = {0x5C, 0xC5, 0xC5, 0x5C};
}

std::int64_t UpdiVirtualChip::Now() const { return Time.NowMicroseconds(); }

void UpdiVirtualChip::Advance(std::int64_t microseconds)
{
    if (auto* virtualTime = dynamic_cast<VirtualClock*>(&Time)) virtualTime->Advance(microseconds);
}

double UpdiVirtualChip::FrameMicros() const
{
    const int bits = 1 + 8 + (Settings.Parity == StreamParity::None ? 0 : 1) + Settings.StopBits;
    return bits * 1e6 / std::max(Settings.Baud, 1);
}

bool UpdiVirtualChip::Usable()
{
    if (!PortOpen || LineFailed) return false;
    if (OperationsLeft) {
        if (*OperationsLeft == 0) {
            LineFailed = true;
            return false;
        }
        --*OperationsLeft;
    }
    return true;
}

bool UpdiVirtualChip::Open(const std::string&, const ByteStreamSettings& settings)
{
    ++Count.Opens;
    if (OperationsLeft && *OperationsLeft == 0) {
        OpenFailure = PortOpenFailure::NoSuchPort;
        return false;
    }
    if (OpenRefused || PortOpen) {
        OpenFailure = PortOpenFailure::InUse;
        return false;
    }
    if (settings.Baud <= 0 || (settings.StopBits != 1 && settings.StopBits != 2)) {
        OpenFailure = PortOpenFailure::Other;
        return false;
    }
    OpenFailure = PortOpenFailure::None;
    PortOpen = true;
    LineFailed = false;
    Settings = settings;
    Received.clear();
    HostFreeAt = ChipFreeAt = Now();
    return true;
}

void UpdiVirtualChip::Close()
{
    PortOpen = false;
    Received.clear();
}

bool UpdiVirtualChip::Reconfigure(const ByteStreamSettings& settings)
{
    if (!Usable()) return false;
    if (settings.Baud <= 0) return false;
    Settings = settings;
    return true;
}

bool UpdiVirtualChip::Write(const std::uint8_t* data, int count)
{
    if (!Usable()) return false;
    double t = static_cast<double>(std::max(Now(), HostFreeAt));
    const double frame = FrameMicros();
    for (int k = 0; k < count; ++k) {
        const std::int64_t start = static_cast<std::int64_t>(t);
        t += frame;
        const std::int64_t end = static_cast<std::int64_t>(std::ceil(t));
        ++Count.BytesFromHost;
        const bool collided = Rules.Collisions && start < ChipFreeAt;
        if (Joined) {
            std::uint8_t echo = EchoCorrupted || collided ? static_cast<std::uint8_t>(data[k] ^ 0x10) : data[k];
            auto at = std::upper_bound(Received.begin(), Received.end(), end,
                                       [](std::int64_t when, const auto& entry) { return when < entry.second; });
            Received.insert(at, {echo, end});
            HostFreeAt = end;
            if (!Absent) {
                if (collided)
                    Garbage();
                else
                    HostByte(data[k], end);
            }
        }
        HostFreeAt = end;
    }
    return true;
}

int UpdiVirtualChip::Read(std::uint8_t* out, int count, int timeoutMs)
{
    if (!Usable()) return -1;
    const std::int64_t now = Now();
    const std::int64_t deadline = now + static_cast<std::int64_t>(timeoutMs) * 1000;
    int got = 0;
    std::int64_t reached = now;
    while (got < count && !Received.empty() && Received.front().second <= deadline) {
        reached = std::max(reached, Received.front().second);
        out[got++] = Received.front().first;
        Received.pop_front();
    }
    Advance((got < count ? deadline : reached) - now);
    return got;
}

bool UpdiVirtualChip::Drain()
{
    if (!Usable()) return false;
    if (HostFreeAt > Now()) Advance(HostFreeAt - Now());
    return true;
}

bool UpdiVirtualChip::DiscardInput()
{
    if (!Usable()) return false;
    while (!Received.empty() && Received.front().second <= Now()) Received.pop_front();
    return true;
}

bool UpdiVirtualChip::SetDtr(bool) { return Usable(); }
bool UpdiVirtualChip::SetRts(bool) { return Usable(); }

bool UpdiVirtualChip::SendBreak(int durationMicros)
{
    if (!Usable()) return false;
    ++Count.Breaks;
    const std::int64_t start = std::max(Now(), HostFreeAt);
    const std::int64_t end = start + durationMicros;
    Advance(end - Now());
    // A stop bit's idle line follows.
    HostFreeAt = end + static_cast<std::int64_t>(1e6 / std::max(Settings.Baud, 1)) + 1;
    if (!Joined) return true;
    const std::int64_t shown = end + BreakByteDelay;
    Received.insert(std::upper_bound(Received.begin(), Received.end(), shown,
                                     [](std::int64_t when, const auto& entry) { return when < entry.second; }),
                    {0x00, shown});
    if (Absent) return true;
    // A break while the UPDI is busy with an instruction is not seen as one: it breaks the
    // instruction, and the next break resets the UPDI.
    if (Rules.DoubleBreakNeeded && Enabled && !InError && Step != Phase::Idle) {
        Garbage();
        return true;
    }
    ResetUpdi();
    EnabledAt = end;
    return true;
}

void UpdiVirtualChip::ResetUpdi()
{
    Enabled = true;
    InError = false;
    SynchSeen = false;
    Step = Phase::Idle;
    ClockSelect = Clock4MHz;
    ControlA = 0;
    ControlB = 0;
    PendingRepeat = 0;
    RepeatsLeft = 0;
}

void UpdiVirtualChip::Garbage()
{
    ++Count.Garbage;
    InError = true;
    Step = Phase::Idle;
}

void UpdiVirtualChip::Answer(const std::vector<std::uint8_t>& bytes, std::int64_t after)
{
    const double bit = 1e6 / std::max(Settings.Baud, 1);
    double t = std::max({static_cast<double>(after) + GuardBits[ControlA & CtrlAGuardMask] * bit,
                         static_cast<double>(ChipFreeAt), static_cast<double>(HostFreeAt)});
    for (std::uint8_t byte : bytes) {
        t += BitsPerFrame * bit;
        const std::int64_t end = static_cast<std::int64_t>(std::ceil(t));
        auto at = std::upper_bound(Received.begin(), Received.end(), end,
                                   [](std::int64_t when, const auto& entry) { return when < entry.second; });
        Received.insert(at, {byte, end});
        ChipFreeAt = end;
        ++Count.BytesToHost;
    }
}

void UpdiVirtualChip::HostByte(std::uint8_t byte, std::int64_t at)
{
    if (!Enabled) {
        // A start bit on a disabled UPDI wakes it, but the frame is lost.
        Enabled = true;
        EnabledAt = at;
        Garbage();
        return;
    }
    if (InError) return;
    if (Rules.SynchTimeout && !SynchSeen && at - EnabledAt > SynchWindowMicros) {
        Enabled = false;
        return;
    }
    // A rate the UPDI clock cannot sample, or a frame without even parity, is noise to it.
    if (Settings.Baud > MaxBaudOf(ClockSelect) * 102 / 100 || Settings.Parity != StreamParity::Even) {
        Garbage();
        return;
    }
    switch (Step) {
    case Phase::Idle:
        if (byte != Synch) {
            Garbage();
            return;
        }
        SynchSeen = true;
        Step = Phase::Opcode;
        return;
    case Phase::Opcode:
        Instruction(byte, at);
        return;
    case Phase::Operands:
    case Phase::Repeat:
    case Phase::KeyData:
        Operands.push_back(byte);
        if (Operands.size() < OperandsNeeded) return;
        if (Step == Phase::KeyData)
            KeyDone(at);
        else
            OperandsDone(at);
        return;
    case Phase::StoreData:
        UnitBytes.push_back(byte);
        if (UnitBytes.size() == static_cast<std::size_t>((Opcode & 0x03) + 1)) StoreUnit(at);
        return;
    case Phase::StcsData:
        Step = Phase::Idle;
        WriteCs(Opcode & 0x0F, byte, at);
        return;
    }
}

void UpdiVirtualChip::Instruction(std::uint8_t opcode, std::int64_t at)
{
    ++Count.Instructions;
    Opcode = opcode;
    Operands.clear();
    UnitBytes.clear();
    const int dataSize = (opcode & 0x03) + 1;
    switch (opcode & OpcodeMask) {
    case Lds:
    case Sts:
        OperandsNeeded = static_cast<std::size_t>(((opcode >> 2) & 0x03) + 1);
        Step = Phase::Operands;
        return;
    case Ld: {
        Step = Phase::Idle;
        const int mode = (opcode >> 2) & 0x03;
        std::vector<std::uint8_t> bytes;
        if (mode == 2) {
            for (int k = 0; k < dataSize; ++k) bytes.push_back(static_cast<std::uint8_t>(Pointer >> (8 * k)));
        } else {
            const int units = PendingRepeat + 1;
            for (int u = 0; u < units; ++u) {
                for (int k = 0; k < dataSize; ++k) {
                    const auto value = Load(Pointer + static_cast<std::uint32_t>(k), at);
                    if (!value) {
                        PendingRepeat = 0;
                        Answer(bytes, at);
                        return;
                    }
                    bytes.push_back(*value);
                }
                if (mode == 1) Pointer += static_cast<std::uint32_t>(dataSize);
            }
        }
        PendingRepeat = 0;
        Answer(bytes, at);
        return;
    }
    case St:
        if (((opcode >> 2) & 0x03) == 2) {
            OperandsNeeded = static_cast<std::size_t>(dataSize);
            Step = Phase::Operands;
        } else {
            RepeatsLeft = PendingRepeat + 1;
            PendingRepeat = 0;
            Step = Phase::StoreData;
        }
        return;
    case Ldcs:
        Step = Phase::Idle;
        Answer({ReadCs(opcode & 0x0F, at)}, at);
        return;
    case Repeat:
        OperandsNeeded = static_cast<std::size_t>(dataSize);
        Step = Phase::Repeat;
        return;
    case Stcs:
        Step = Phase::StcsData;
        return;
    case Key:
        if (opcode & KeySib) {
            Step = Phase::Idle;
            std::vector<std::uint8_t> sib(static_cast<std::size_t>(8 << (opcode & 0x03)), ' ');
            std::copy_n(Chip.Sib.begin(), std::min(sib.size(), Chip.Sib.size()), sib.begin());
            Answer(sib, at);
        } else {
            OperandsNeeded = static_cast<std::size_t>(8 << (opcode & 0x03));
            Step = Phase::KeyData;
        }
        return;
    }
}

void UpdiVirtualChip::OperandsDone(std::int64_t at)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < Operands.size(); ++k) value |= static_cast<std::uint32_t>(Operands[k]) << (8 * k);
    const bool signature = !(ControlA & CtrlAResponseSignatureOff);
    switch (Opcode & OpcodeMask) {
    case Lds: {
        Step = Phase::Idle;
        std::vector<std::uint8_t> bytes;
        for (int k = 0; k < (Opcode & 0x03) + 1; ++k) {
            const auto byte = Load(value + static_cast<std::uint32_t>(k), at);
            if (!byte) break;
            bytes.push_back(*byte);
        }
        Answer(bytes, at);
        return;
    }
    case Sts:
        // The data goes to the address given; the pointer is left alone.
        StsAddress = value;
        RepeatsLeft = 1;
        Step = Phase::StoreData;
        if (signature) Answer({Ack}, at);
        return;
    case St:
        Pointer = value;
        Step = Phase::Idle;
        if (signature) Answer({Ack}, at);
        return;
    default:  // REPEAT
        PendingRepeat = static_cast<int>(value);
        Step = Phase::Idle;
        return;
    }
}

void UpdiVirtualChip::StoreUnit(std::int64_t at)
{
    const bool sts = (Opcode & OpcodeMask) == Sts;
    const std::uint32_t target = sts ? StsAddress : Pointer;
    const bool word = UnitBytes.size() == 2;
    Store(target, UnitBytes[0], at, word, word ? UnitBytes[1] : 0);
    if (!sts && ((Opcode >> 2) & 0x03) == 1) Pointer += static_cast<std::uint32_t>(UnitBytes.size());
    UnitBytes.clear();
    if (!(ControlA & CtrlAResponseSignatureOff) && !LockedNow) Answer({Ack}, at);
    if (--RepeatsLeft <= 0) Step = Phase::Idle;
}

void UpdiVirtualChip::KeyDone(std::int64_t)
{
    Step = Phase::Idle;
    KeyBytes key{};
    if (Operands.size() != key.size()) return;
    std::copy(Operands.begin(), Operands.end(), key.begin());
    if (key == NvmProgKey) KeyStatus |= KeyStatusNvmProg;
    if (key == ChipEraseKey) KeyStatus |= KeyStatusChipErase;
    if (key == UserRowKey) KeyStatus |= KeyStatusUserRowWrite;
}

std::uint8_t UpdiVirtualChip::ReadCs(std::uint8_t reg, std::int64_t at)
{
    switch (reg) {
    case StatusA: return static_cast<std::uint8_t>(Chip.UpdiRevision << 4);
    case CtrlA: return ControlA;
    case CtrlB: return ControlB;
    case AsiKeyStatus: return KeyStatus;
    case AsiResetReq: return ResetHeld ? ResetRequestSignature : 0;
    case AsiCtrlA: return ClockSelect;
    case AsiSysStatus:
        return static_cast<std::uint8_t>((ResetHeld ? SysStatusResetActive : 0) | (NvmProg ? SysStatusNvmProg : 0) |
                                         (UserRowProg ? SysStatusUserRowProg : 0) |
                                         (LockedNow || at < ErasingUntil ? SysStatusLocked : 0));
    default: return 0;
    }
}

void UpdiVirtualChip::WriteCs(std::uint8_t reg, std::uint8_t value, std::int64_t at)
{
    switch (reg) {
    case CtrlA: ControlA = value; return;
    case CtrlB:
        ControlB = value;
        if (value & CtrlBUpdiDisable) {
            Enabled = false;
            KeyStatus = 0;
            NvmProg = false;
            UserRowProg = false;
        }
        return;
    case AsiKeyStatus: KeyStatus = static_cast<std::uint8_t>(KeyStatus & ~value); return;
    case AsiResetReq:
        if (value == ResetRequestSignature) {
            ResetHeld = true;
        } else if (ResetHeld) {
            ResetHeld = false;
            ReleaseReset(at);
        }
        return;
    case AsiCtrlA:
        if (!ClockRaiseIgnored) ClockSelect = value & 0x03;
        return;
    case AsiSysCtrlA:
        if ((value & 0x02) && UserRowProg) {
            std::copy_n(UserRowBuffer.begin(), std::min(UserRowBuffer.size(), UserRowMemory.size()), UserRowMemory.begin());
            UserRowProg = false;
        }
        return;
    default: return;
    }
}

bool UpdiVirtualChip::LockOpen() const
{
    if (Chip.LockSize == 1) return Lock[0] == 0xC5;
    return Lock == std::vector<std::uint8_t>{0x5C, 0xC5, 0xC5, 0x5C};
}

bool UpdiVirtualChip::EepromSaved() const
{
    return FuseBytes[static_cast<std::size_t>(Chip.Syscfg0Offset)] & 0x01;
}

bool UpdiVirtualChip::UpdiPinLost() const
{
    return Chip.UpdiPinMask != 0 &&
           (FuseBytes[static_cast<std::size_t>(Chip.Syscfg0Offset)] & Chip.UpdiPinMask) != Chip.UpdiPinKeep;
}

void UpdiVirtualChip::LockNow()
{
    if (Chip.LockSize == 1) Lock[0] = 0x3A;
    else Lock = {0xA3, 0x3A, 0x3A, 0xA3};
    LockedNow = true;
    NvmProg = false;
}

void UpdiVirtualChip::EraseChip()
{
    ++Count.ChipErases;
    std::fill(FlashMemory.begin(), FlashMemory.end(), 0xFF);
    if (!EepromSaved()) std::fill(EepromMemory.begin(), EepromMemory.end(), 0xFF);
    if (Chip.LockSize == 1) Lock[0] = 0xC5;
    else Lock = {0x5C, 0xC5, 0xC5, 0x5C};
}

void UpdiVirtualChip::ReleaseReset(std::int64_t at)
{
    // Out of reset the fuses are read again: a UPDI pin set to another function is lost to the
    // UPDI until 12 V brings it back.
    if (UpdiPinLost()) PinLost = true;
    PageBuffer.clear();
    Command = 0;
    const bool wasLocked = !LockOpen();
    if (KeyStatus & KeyStatusChipErase) {
        EraseChip();
        if (wasLocked && !EepromSaved()) std::fill(UserRowMemory.begin(), UserRowMemory.end(), 0xFF);
        ErasingUntil = at + Chip.ChipEraseUs * Slowdown;
        KeyStatus = static_cast<std::uint8_t>(KeyStatus & ~KeyStatusChipErase);
    }
    LockedNow = !LockOpen();
    NvmProg = (KeyStatus & KeyStatusNvmProg) && !LockedNow;
    KeyStatus = static_cast<std::uint8_t>(KeyStatus & ~KeyStatusNvmProg);
    if ((KeyStatus & KeyStatusUserRowWrite) && LockedNow) {
        UserRowProg = true;
        UserRowBuffer.assign(UserRowMemory.size(), 0xFF);
    }
    if (PinLost) {
        Enabled = false;
        NvmProg = false;
    }
}

std::uint8_t* UpdiVirtualChip::Byte(std::uint32_t address, int* region)
{
    const auto in = [address](std::uint32_t base, std::size_t size) {
        return address >= base && address - base < size;
    };
    int found = None;
    std::uint8_t* byte = nullptr;
    if (in(Chip.FlashBase, FlashMemory.size())) found = FlashRegion, byte = &FlashMemory[address - Chip.FlashBase];
    else if (in(Chip.EepromBase, EepromMemory.size())) found = EepromRegion, byte = &EepromMemory[address - Chip.EepromBase];
    else if (in(Chip.UserRowBase, UserRowMemory.size())) found = UserRowRegion, byte = &UserRowMemory[address - Chip.UserRowBase];
    else if (in(Chip.SigRowBase, SigRow.size())) found = SigRowRegion, byte = &SigRow[address - Chip.SigRowBase];
    else if (in(Chip.LockAddress, Lock.size())) found = LockRegion, byte = &Lock[address - Chip.LockAddress];
    else if (in(Chip.FuseBase, FuseBytes.size())) {
        const int offset = static_cast<int>(address - Chip.FuseBase);
        const bool present = std::any_of(Chip.Fuses.begin(), Chip.Fuses.end(),
                                         [offset](const auto& fuse) { return fuse.first == offset; });
        if (present) found = FuseRegion, byte = &FuseBytes[static_cast<std::size_t>(offset)];
    }
    if (region) *region = found;
    return byte;
}

std::optional<std::uint8_t> UpdiVirtualChip::Load(std::uint32_t address, std::int64_t at)
{
    // A locked chip (or one being erased) shows the UPDI nothing but its control/status space.
    if (LockedNow || at < ErasingUntil) return std::nullopt;
    if (address >= Chip.NvmBase && address < Chip.NvmBase + 0x10) {
        const std::uint32_t offset = address - Chip.NvmBase;
        const bool busy = NvmBusy(at);
        const std::uint8_t busyBits = busy ? (BusyFlash ? 0x01 : 0x02) : 0;
        if (offset == 0) return Command;
        if (offset == 2)
            return static_cast<std::uint8_t>(busyBits | (Chip.NvmVersion == 0 ? (StatusError ? 0x04 : 0) : (StatusError << 4)));
        if (offset == 6 || offset == 7) return static_cast<std::uint8_t>(DataRegister >> (8 * (offset - 6)));
        if (offset >= 8 && offset <= 10) return static_cast<std::uint8_t>(AddrRegister >> (8 * (offset - 8)));
        return 0;
    }
    int region = None;
    const std::uint8_t* byte = Byte(address, &region);
    if (!byte) return address >= Chip.FuseBase && address < Chip.FuseBase + 16 ? 0xFF : 0x00;
    return *byte;
}

void UpdiVirtualChip::NvmError(std::uint8_t code)
{
    StatusError = code;
    ++Count.NvmErrors;
}

void UpdiVirtualChip::StartBusy(std::int64_t at, std::int64_t micros, bool flash)
{
    BusyUntil = at + micros * Slowdown;
    BusyFlash = flash;
    if (FailNextNvm) {
        FailNextNvm = false;
        NvmError(Chip.NvmVersion == 0 ? 1 : OngoingProgramming);
    }
}

void UpdiVirtualChip::Store(std::uint32_t address, std::uint8_t value, std::int64_t at, bool word, std::uint8_t high)
{
    if (LockedNow || at < ErasingUntil) {
        if (UserRowProg && address >= Chip.UserRowBase && address - Chip.UserRowBase < UserRowBuffer.size()) {
            UserRowBuffer[address - Chip.UserRowBase] = value;
            if (word && address + 1 - Chip.UserRowBase < UserRowBuffer.size())
                UserRowBuffer[address + 1 - Chip.UserRowBase] = high;
        }
        return;
    }
    if (address >= Chip.NvmBase && address < Chip.NvmBase + 0x10) {
        const std::uint32_t offset = address - Chip.NvmBase;
        if (offset == 0) NvmCommand(value, at);
        if (offset == 6) DataRegister = static_cast<std::uint16_t>((DataRegister & 0xFF00) | value);
        if (offset == 7) DataRegister = static_cast<std::uint16_t>((DataRegister & 0x00FF) | (value << 8));
        if (offset >= 8 && offset <= 10) {
            const int shift = 8 * static_cast<int>(offset - 8);
            AddrRegister = (AddrRegister & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
        }
        if (word) Store(address + 1, high, at, false, 0);
        return;
    }
    int region = None;
    Byte(address, &region);
    if (region == None || region == SigRowRegion) return;
    // The NVM takes stores only in NVM programming.
    if (!NvmProg) {
        NvmError(Chip.NvmVersion == 0 ? 1 : IllegalCommand);
        return;
    }
    if (Chip.NvmVersion == 0) {
        NvmStoreV0(address, value, at);
        if (word) NvmStoreV0(address + 1, high, at);
    } else {
        NvmStoreV2(address, value, at, word, high);
    }
}

void UpdiVirtualChip::NvmStoreV0(std::uint32_t address, std::uint8_t value, std::int64_t at)
{
    if (Rules.BusyStoresRefused && NvmBusy(at)) {
        NvmError(1);
        return;
    }
    // One buffer of a flash page, indexed by the address within the page: what a page command
    // writes is whatever the buffer holds at each place (an EEPROM page uses its first half).
    PageBuffer[address & (Chip.FlashPage - 1)] = value;
    AddrRegister = address;
}

void UpdiVirtualChip::NvmCommand(std::uint8_t command, std::int64_t at)
{
    const bool busy = NvmBusy(at);
    if (Chip.NvmVersion == 0) {
        if (command == 0) return;
        if (Rules.BusyStoresRefused && busy) {
            NvmError(1);
            return;
        }
        StatusError = 0;
        int region = None;
        Byte(AddrRegister, &region);
        const bool flash = region == FlashRegion;
        const std::uint32_t base = flash ? Chip.FlashBase : region == EepromRegion ? Chip.EepromBase : Chip.UserRowBase;
        const std::uint32_t page = flash ? Chip.FlashPage : region == EepromRegion ? Chip.EepromPage : Chip.UserRowSize;
        const std::uint32_t first = base + ((AddrRegister - base) & ~(page - 1));
        switch (command) {
        case 0x01:  // page write
        case 0x02:  // page erase
        case 0x03:  // page erase-write
            if (region != FlashRegion && region != EepromRegion && region != UserRowRegion) {
                NvmError(1);
                return;
            }
            ++Count.PageCommands;
            for (std::uint32_t k = 0; k < page; ++k) {
                std::uint8_t* byte = Byte(first + k);
                const auto loaded = PageBuffer.find((first + k) & (Chip.FlashPage - 1));
                // Flash pages are erased whole; EEPROM and user row bytes only where loaded.
                if (command != 0x01 && (flash || loaded != PageBuffer.end())) *byte = 0xFF;
                if (command != 0x02 && loaded != PageBuffer.end()) *byte &= loaded->second;
            }
            StartBusy(at, command == 0x03 ? (flash ? Chip.PageEraseWriteUs : Chip.EepromWriteUs)
                                          : (flash ? Chip.PageWriteUs : Chip.EepromWriteUs / 2),
                      flash);
            return;
        case 0x04: PageBuffer.clear(); return;
        case 0x05:
            EraseChip();
            StartBusy(at, Chip.ChipEraseUs, true);
            return;
        case 0x06:
            std::fill(EepromMemory.begin(), EepromMemory.end(), 0xFF);
            StartBusy(at, Chip.EepromWriteUs, false);
            return;
        case 0x07:
            if (region != FuseRegion && region != LockRegion) {
                // A fuse the chip lacks is reserved: nothing is written.
                StartBusy(at, Chip.FuseWriteUs, false);
                return;
            }
            *Byte(AddrRegister) = static_cast<std::uint8_t>(DataRegister);
            StartBusy(at, Chip.FuseWriteUs, false);
            return;
        default: NvmError(1); return;
        }
    }
    // Version 2: a command is selected and stays; a new one only after NOCMD.
    if (Rules.BusyStoresRefused && busy) {
        NvmError(OngoingProgramming);
        return;
    }
    if (command != 0 && Command != 0 && command != Command) {
        NvmError(DoubleSelect);
        return;
    }
    StatusError = 0;
    Command = command;
    if (command == 0x20) {
        EraseChip();
        StartBusy(at, Chip.ChipEraseUs, true);
    } else if (command == 0x30) {
        std::fill(EepromMemory.begin(), EepromMemory.end(), 0xFF);
        StartBusy(at, Chip.EepromWriteUs, false);
    }
}

void UpdiVirtualChip::NvmStoreV2(std::uint32_t address, std::uint8_t value, std::int64_t at, bool word,
                                 std::uint8_t high)
{
    if (Rules.BusyStoresRefused && NvmBusy(at)) {
        NvmError(OngoingProgramming);
        return;
    }
    int region = None;
    std::uint8_t* byte = Byte(address, &region);
    if (region == FlashRegion || region == UserRowRegion) {
        if (Command == 0x02) {
            ++Count.FlashWordWrites;
            *byte &= value;
            if (word)
                if (std::uint8_t* next = Byte(address + 1)) *next &= high;
            StartBusy(at, Chip.PageWriteUs, true);
        } else if (Command == 0x08) {
            ++Count.PageCommands;
            const std::uint32_t base = region == FlashRegion ? Chip.FlashBase : Chip.UserRowBase;
            const std::uint32_t page = region == FlashRegion ? Chip.FlashPage : Chip.UserRowSize;
            const std::uint32_t first = base + ((address - base) & ~(page - 1));
            for (std::uint32_t k = 0; k < page; ++k) *Byte(first + k) = 0xFF;
            StartBusy(at, Chip.PageEraseUs, true);
        } else {
            NvmError(IllegalCommand);
        }
        return;
    }
    // EEPROM, fuses and the lock key: byte by byte.
    if (Command == 0x13) *byte = value;
    else if (Command == 0x12) *byte &= value;
    else if (Command == 0x18) *byte = 0xFF;
    else {
        NvmError(IllegalCommand);
        return;
    }
    StartBusy(at, region == EepromRegion ? Chip.EepromWriteUs : Chip.FuseWriteUs, false);
    if (word) NvmStoreV2(address + 1, high, at, false, 0);
}
