#include "sim/VirtualTarget.h"

#include <algorithm>

#include "platform/Clock.h"

namespace {

// What one received instruction asks for, decided from its first two bytes as the chip's
// instruction decoder does; the rest of the bytes are addresses and data.
enum class Op {
    Unknown,
    ProgrammingEnable,
    ChipErase,
    PollReady,
    LoadExtendedAddress,
    ReadSignature,
    ReadProgram,
    WriteProgram,  // a byte write on byte-mode parts, a page buffer load on paged ones
    WriteProgramPage,
    ReadEeprom,
    WriteEeprom,
    LoadEepromPage,
    WriteEepromPage,
    ReadFuse,   // fuse index in Decoded::Fuse
    WriteFuse,
    WriteLock,
    ReadLock,
};

struct Decoded {
    Op Kind = Op::Unknown;
    int Fuse = 0;
};

bool Matches(std::uint8_t opcode, std::uint8_t received) { return opcode != 0 && opcode == received; }

bool MatchesWordOpcode(std::uint8_t opcode, std::uint8_t received) {
    // Bit 3 of the code read and write opcodes selects the high byte of the word.
    return opcode != 0 && (received & ~0x08) == (opcode & ~0x08);
}

Decoded Decode(const ChipDescription& chip, std::uint8_t b0, std::uint8_t b1) {
    const IspOpcodes& op = chip.Opcodes;
    if (b0 == op.ProgramEnable[0] && b1 == op.ProgramEnable[1]) return {Op::ProgrammingEnable};
    if (op.ChipErase[0] != 0 && b0 == op.ChipErase[0] && b1 == op.ChipErase[1]) return {Op::ChipErase};
    if (chip.HasPollReady && Matches(op.PollReady[0], b0) && b1 == op.PollReady[1]) return {Op::PollReady};

    switch (chip.Fuses) {
    case FuseStyle::Standard: {
        struct FuseCode { std::uint8_t B0, B1; Op Kind; int Fuse; };
        static constexpr FuseCode codes[] = {
            {0x50, 0x00, Op::ReadFuse, 0},  {0x58, 0x08, Op::ReadFuse, 1},  {0x50, 0x08, Op::ReadFuse, 2},
            {0xAC, 0xA0, Op::WriteFuse, 0}, {0xAC, 0xA8, Op::WriteFuse, 1}, {0xAC, 0xA4, Op::WriteFuse, 2},
        };
        for (const FuseCode& code : codes)
            if (b0 == code.B0 && b1 == code.B1 && code.Fuse < chip.FuseCount) return {code.Kind, code.Fuse};
        break;
    }
    case FuseStyle::At90s4433:
        if (b0 == 0xAC && (b1 & 0xE0) == 0xA0) return {Op::WriteFuse, 0};
        if (b0 == 0x50) return {Op::ReadFuse, 0};
        break;
    case FuseStyle::At90s8535:
        if (b0 == 0xAC && (b1 & 0xFE) == 0xBE) return {Op::WriteFuse, 0};
        break;
    case FuseStyle::None:
        break;
    }

    if (b0 == 0xAC) {
        if (chip.Lock == LockStyle::Modern && (b1 & 0xE0) == 0xE0) return {Op::WriteLock};
        if (chip.Lock == LockStyle::Classic && (b1 & 0xF8) == 0xF8) return {Op::WriteLock};
    }
    if (b0 == 0x58) {
        if (chip.LockRead == LockReadStyle::Modern && b1 == 0x00) return {Op::ReadLock};
        if (chip.LockRead == LockReadStyle::Classic || chip.Fuses == FuseStyle::At90s8535) return {Op::ReadLock};
    }
    if (chip.HasExtendedAddress && b0 == op.LoadExtendedAddress) return {Op::LoadExtendedAddress};
    if (Matches(op.ReadSignature, b0)) return {Op::ReadSignature};
    if (MatchesWordOpcode(op.ReadProgram, b0)) return {Op::ReadProgram};
    if (MatchesWordOpcode(op.WriteProgram, b0)) return {Op::WriteProgram};
    if (chip.FlashPageSize != 0 && Matches(op.WriteProgramPage, b0)) return {Op::WriteProgramPage};
    if (Matches(op.ReadEEPROM, b0)) return {Op::ReadEeprom};
    if (Matches(op.WriteEEPROM, b0)) return {Op::WriteEeprom};
    if (chip.EepromPageSize != 0 && Matches(op.LoadEEPROMPage, b0)) return {Op::LoadEepromPage};
    if (chip.EepromPageSize != 0 && Matches(op.WriteEEPROMPage, b0)) return {Op::WriteEepromPage};
    return {};
}

}  // namespace

VirtualTargetRules DataSheetRules(int openGlitchBits) {
    VirtualTargetRules rules;
    rules.EnableDelayMicros = 20'000;
    rules.OpenGlitchBits = openGlitchBits;
    return rules;
}

VirtualTarget::VirtualTarget(ChipDescription chip, Clock& clock)
    : Description(std::move(chip)),
      TargetClock(clock),
      FlashMemory(Description.FlashSize, 0xFF),
      EepromMemory(Description.EepromSize, 0xFF),
      FuseBytes(Description.FuseDefaults),
      FlashPageBuffer(Description.FlashPageSize, 0xFF),
      EepromPageBuffer(Description.EepromPageSize, 0xFF),
      EepromPageLoaded(Description.EepromPageSize, false) {}

void VirtualTarget::FailLineAfter(std::optional<std::uint64_t> operations) {
    OperationsBeforeFailure = operations;
}

bool VirtualTarget::LineUsable() {
    if (!OperationsBeforeFailure) return true;
    if (*OperationsBeforeFailure == 0) return false;
    --*OperationsBeforeFailure;
    return true;
}

bool VirtualTarget::Open(const std::string&) {
    OpenFailure = PortOpenFailure::InUse;
    if (OpenRefused || LineOpen) return false;
    OpenFailure = PortOpenFailure::NoSuchPort;
    if (!LineUsable()) return false;
    OpenFailure = PortOpenFailure::None;
    LineOpen = true;
    Sck = false;
    Mosi = false;
    GlitchPending = Rules.OpenGlitchBits > 0;
    ++Count.Opens;
    return true;
}

void VirtualTarget::Close() {
    if (ResetHeld) LeaveReset();
    LineOpen = false;
    Sck = false;
    Mosi = false;
}

bool VirtualTarget::Purge() { return LineOpen && LineUsable(); }

bool VirtualTarget::SetDtr(bool on) {
    ++Count.LineOperations;
    ++Count.DtrSets;
    if (!LineOpen || !LineUsable()) return false;
    Mosi = on;
    return true;
}

bool VirtualTarget::SetRts(bool on) {
    ++Count.LineOperations;
    ++Count.RtsSets;
    if (!LineOpen || !LineUsable()) return false;
    ClockTo(on);
    return true;
}

bool VirtualTarget::SetDtrRts(bool dtr, bool rts) {
    ++Count.LineOperations;
    ++Count.DtrRtsSets;
    if (!LineOpen || !LineUsable()) return false;
    if (rts && !Sck) {
        if (ResetHeld && dtr != Mosi) ++Count.OrderViolations;
        ClockTo(true);
        Mosi = dtr;
    } else {
        Mosi = dtr;
        ClockTo(rts);
    }
    return true;
}

void VirtualTarget::ClockTo(bool sck) {
    if (sck == Sck) return;
    Sck = sck;
    // A running chip (reset released) ignores SCK: its serial programming interface is off. So
    // does a chip still within its enable delay after reset, and an empty socket.
    if (ResetHeld && !Absent && TargetClock.NowMicroseconds() - ResetSince >= Rules.EnableDelayMicros) {
        if (sck)
            RisingEdge();
        else
            FallingEdge();
    }
}

bool VirtualTarget::SetBreak(bool on) {
    ++Count.LineOperations;
    ++Count.BreakSets;
    if (!LineOpen || !LineUsable()) return false;
    if (on && !ResetHeld) EnterReset();
    if (!on && ResetHeld) LeaveReset();
    return true;
}

bool VirtualTarget::GetCts(bool& asserted) {
    ++Count.LineOperations;
    ++Count.CtsReads;
    if (!LineOpen || !LineUsable()) return false;
    if (ResetHeld && !Sck) ++Count.OrderViolations;
    if (StuckMiso)
        asserted = *StuckMiso;
    else if (Absent)
        asserted = true;
    else
        asserted = ResetHeld && (OutShift & 0x80) != 0;
    return true;
}

bool VirtualTarget::IsBusy() const {
    return Busy != BusyKind::None && TargetClock.NowMicroseconds() < BusyUntil;
}

void VirtualTarget::EnterReset() {
    ResetHeld = true;
    ResetSince = TargetClock.NowMicroseconds();
    Enabled = false;
    // Stray edges while the port came up count as bits of the first frame.
    BitCount = GlitchPending ? Rules.OpenGlitchBits % 32 : 0;
    GlitchPending = false;
    InShift = 0;
    OutShift = 0;
    NextOut = 0;
    Frame = {};
    EchoThisFrame = false;
    ExtendedAddress = 0;
    std::fill(FlashPageBuffer.begin(), FlashPageBuffer.end(), 0xFF);
    std::fill(EepromPageLoaded.begin(), EepromPageLoaded.end(), false);
}

void VirtualTarget::LeaveReset() {
    // The chip starts running its program: programming mode ends and a self-timed write in
    // progress completes on its own.
    ResetHeld = false;
    Enabled = false;
    BitCount = 0;
    OutShift = 0;
}

void VirtualTarget::RisingEdge() {
    InShift = static_cast<std::uint8_t>((InShift << 1) | (Mosi ? 1 : 0));
    ++BitCount;
    if (BitCount % 8 == 0) {
        int index = BitCount / 8 - 1;
        Frame[index] = InShift;
        ByteReceived(index);
    }
    if (BitCount == 32) BitCount = 0;
}

void VirtualTarget::FallingEdge() {
    // After the falling edge MISO shows the next bit; at a byte boundary, bit 7 of the byte
    // the chip answers next.
    if (BitCount % 8 == 0)
        OutShift = NextOut;
    else
        OutShift = static_cast<std::uint8_t>(OutShift << 1);
}

bool VirtualTarget::FrameIsProgrammingEnable() const {
    return Frame[0] == Description.Opcodes.ProgramEnable[0] && Frame[1] == Description.Opcodes.ProgramEnable[1];
}

void VirtualTarget::ByteReceived(int index) {
    // In programming mode the chip echoes each byte during the next one, except that the
    // fourth byte of a read carries the data. Before that it answers nothing but the echo of
    // a Programming Enable received in step.
    switch (index) {
    case 0:
        NextOut = Enabled ? Frame[0] : 0x00;
        break;
    case 1:
        EchoThisFrame = FrameIsProgrammingEnable() && (Enabled || EnableFailuresLeft == 0);
        if (Enabled || EchoThisFrame)
            NextOut = Frame[1];
        else if (FrameIsProgrammingEnable())
            NextOut = static_cast<std::uint8_t>((Frame[0] << 7) | (Frame[1] >> 1));  // a bit late
        else
            NextOut = 0x00;
        break;
    case 2:
        NextOut = Enabled ? AnswerFor() : 0x00;
        break;
    case 3:
        ++Count.Instructions;
        if (FrameIsProgrammingEnable()) {
            if (EchoThisFrame) {
                Enabled = true;
                ++Count.ProgrammingEnables;
            } else if (EnableFailuresLeft > 0) {
                --EnableFailuresLeft;
            }
        } else if (Enabled) {
            Execute();
        }
        NextOut = Enabled ? Frame[3] : 0x00;
        EchoThisFrame = false;
        break;
    }
}

std::uint32_t VirtualTarget::FlashWordAddress() const {
    std::uint32_t word = (static_cast<std::uint32_t>(Frame[1]) << 8) | Frame[2];
    if (Description.HasExtendedAddress) word |= static_cast<std::uint32_t>(ExtendedAddress) << 16;
    return word;
}

std::uint8_t VirtualTarget::PollValue(BusyKind kind, std::uint32_t address, bool& polling) const {
    polling = IsBusy() && Busy == kind && address >= BusyFirst && address - BusyFirst < BusyCount;
    if (!polling) return 0;
    const auto& values = kind == BusyKind::Flash ? Description.FlashPollValues : Description.EepromPollValues;
    if (BusyIsPageWrite) return values[0];
    bool autoErasing = TargetClock.NowMicroseconds() < BusyStart + (BusyUntil - BusyStart) / 2;
    return autoErasing ? values[0] : values[1];
}

std::uint8_t VirtualTarget::ReadFlashByte(std::uint32_t byteAddress) const {
    if (FlashMemory.empty()) return 0xFF;
    byteAddress %= FlashMemory.size();
    if (ReadLocked()) return static_cast<std::uint8_t>(byteAddress);
    bool polling = false;
    std::uint8_t value = PollValue(BusyKind::Flash, byteAddress, polling);
    return polling ? value : FlashMemory[byteAddress];
}

std::uint8_t VirtualTarget::ReadEepromByte(std::uint32_t address) const {
    if (EepromMemory.empty()) return 0xFF;
    address %= EepromMemory.size();
    if (ReadLocked()) return static_cast<std::uint8_t>(address);
    bool polling = false;
    std::uint8_t value = PollValue(BusyKind::Eeprom, address, polling);
    return polling ? value : EepromMemory[address];
}

std::uint8_t VirtualTarget::LockAnswer() const {
    if (Description.LockRead == LockReadStyle::Modern) return LockByte;
    std::uint8_t answer = 0xFF;
    if (Description.LockRead == LockReadStyle::Classic) {
        if ((LockByte & 0x01) == 0) answer &= static_cast<std::uint8_t>(~(1u << Description.LockReadLb1Bit));
        if ((LockByte & 0x02) == 0) answer &= static_cast<std::uint8_t>(~(1u << Description.LockReadLb2Bit));
    }
    // FSTRT shares the answer, in bit 0, and SPIEN, in bit 5: programmed, or serial
    // programming would not reach the chip.
    if (Description.Fuses == FuseStyle::At90s8535)
        answer = static_cast<std::uint8_t>((answer & 0xDE) | (FuseBytes[0] & 0x01));
    return answer;
}

std::uint8_t VirtualTarget::FuseAnswer(int fuse) const {
    std::uint8_t answer = FuseBytes[static_cast<std::size_t>(fuse)];
    // The AT90S4433 answers its five writable bits and SPIEN, programmed as serial programming
    // needs it; the two bits above read 1.
    if (Description.Fuses == FuseStyle::At90s4433) return static_cast<std::uint8_t>((answer | 0xC0) & ~0x20);
    if (UnusedFuseBitsReadOne)
        answer = static_cast<std::uint8_t>(answer | ~Description.FuseBitsPresent[static_cast<std::size_t>(fuse)]);
    return answer;
}

std::uint8_t VirtualTarget::AnswerFor() const {
    Decoded op = Decode(Description, Frame[0], Frame[1]);
    switch (op.Kind) {
    case Op::ReadSignature: {
        unsigned index = Frame[2] & 0x03;
        return index < 3 ? Description.Signature[index] : 0xFF;
    }
    case Op::PollReady:
        return IsBusy() ? 0x01 : 0x00;
    case Op::ReadProgram:
        return ReadFlashByte(FlashWordAddress() * 2 + ((Frame[0] & 0x08) ? 1 : 0));
    case Op::ReadEeprom:
        return ReadEepromByte((static_cast<std::uint32_t>(Frame[1]) << 8) | Frame[2]);
    case Op::ReadFuse:
        return FuseAnswer(op.Fuse);
    case Op::ReadLock:
        return LockAnswer();
    default:
        return Frame[2];
    }
}

bool VirtualTarget::StartWrite(std::uint32_t microseconds, BusyKind kind, std::uint32_t first,
                               std::uint32_t count, bool pageWrite) {
    if (IsBusy()) {
        ++Count.LostWrites;
        return false;
    }
    Busy = kind;
    BusyStart = TargetClock.NowMicroseconds();
    BusyUntil = BusyStart + microseconds;
    BusyFirst = first;
    BusyCount = count;
    BusyIsPageWrite = pageWrite;
    ++Count.Writes;
    return true;
}

void VirtualTarget::ChipErase() {
    std::fill(FlashMemory.begin(), FlashMemory.end(), 0xFF);
    std::fill(EepromMemory.begin(), EepromMemory.end(), 0xFF);
    std::fill(FlashPageBuffer.begin(), FlashPageBuffer.end(), 0xFF);
    std::fill(EepromPageLoaded.begin(), EepromPageLoaded.end(), false);
    LockByte = 0xFF;
}

void VirtualTarget::Execute() {
    const ChipDescription& chip = Description;
    Decoded op = Decode(chip, Frame[0], Frame[1]);
    const std::uint32_t eepromAddress = (static_cast<std::uint32_t>(Frame[1]) << 8) | Frame[2];
    const std::uint8_t data = Frame[3];

    switch (op.Kind) {
    case Op::ChipErase:
        if (StartWrite(chip.ChipEraseUs, BusyKind::Other, 0, 0, false)) ChipErase();
        break;

    case Op::LoadExtendedAddress:
        ExtendedAddress = Frame[2];
        break;

    case Op::WriteProgram: {
        std::uint32_t byteAddress = FlashWordAddress() * 2 + ((Frame[0] & 0x08) ? 1 : 0);
        if (chip.FlashPageSize == 0) {
            if (FlashMemory.empty() || WriteLocked()) break;
            byteAddress %= FlashMemory.size();
            // Flash programming only clears bits; an erase sets them again.
            if (StartWrite(chip.FlashWriteUs, BusyKind::Flash, byteAddress, 1, false))
                FlashMemory[byteAddress] &= data;
        } else if (IsBusy()) {
            ++Count.LostWrites;
        } else {
            FlashPageBuffer[byteAddress % chip.FlashPageSize] = data;
        }
        break;
    }

    case Op::WriteProgramPage: {
        if (FlashMemory.empty()) break;
        std::uint32_t byteAddress = (FlashWordAddress() * 2) % FlashMemory.size();
        std::uint32_t first = byteAddress - byteAddress % chip.FlashPageSize;
        if (WriteLocked()) break;
        if (!StartWrite(chip.FlashWriteUs, BusyKind::Flash, first, chip.FlashPageSize, true)) break;
        for (std::uint32_t i = 0; i < chip.FlashPageSize && first + i < FlashMemory.size(); ++i)
            FlashMemory[first + i] &= FlashPageBuffer[i];
        std::fill(FlashPageBuffer.begin(), FlashPageBuffer.end(), 0xFF);
        break;
    }

    case Op::WriteEeprom: {
        if (EepromMemory.empty() || WriteLocked()) break;
        std::uint32_t address = eepromAddress % EepromMemory.size();
        // EEPROM writes erase the byte first, so any value can be written over any other.
        if (StartWrite(chip.EepromWriteUs, BusyKind::Eeprom, address, 1, false)) EepromMemory[address] = data;
        break;
    }

    case Op::LoadEepromPage: {
        if (IsBusy()) {
            ++Count.LostWrites;
            break;
        }
        std::uint32_t offset = eepromAddress % chip.EepromPageSize;
        EepromPageBuffer[offset] = data;
        EepromPageLoaded[offset] = true;
        break;
    }

    case Op::WriteEepromPage: {
        if (EepromMemory.empty() || WriteLocked()) break;
        std::uint32_t address = eepromAddress % EepromMemory.size();
        std::uint32_t first = address - address % chip.EepromPageSize;
        if (!StartWrite(chip.EepromWriteUs, BusyKind::Eeprom, first, chip.EepromPageSize, true)) break;
        // Only the bytes loaded since the last page write change.
        for (std::uint32_t i = 0; i < chip.EepromPageSize && first + i < EepromMemory.size(); ++i)
            if (EepromPageLoaded[i]) EepromMemory[first + i] = EepromPageBuffer[i];
        std::fill(EepromPageLoaded.begin(), EepromPageLoaded.end(), false);
        break;
    }

    case Op::WriteFuse: {
        // With LB1 programmed the fuses of the modern parts are locked too.
        if (chip.Lock == LockStyle::Modern && WriteLocked()) break;
        if (!StartWrite(chip.FlashWriteUs, BusyKind::Other, 0, 0, false)) break;
        if (chip.Fuses == FuseStyle::At90s4433)
            FuseBytes[0] = static_cast<std::uint8_t>(0xE0 | (Frame[1] & 0x1F));
        else if (chip.Fuses == FuseStyle::At90s8535)
            FuseBytes[0] = static_cast<std::uint8_t>(0xFE | (Frame[1] & 0x01));
        else {
            // SPIEN keeps its state whatever the instruction says, as on the real chips.
            const std::uint8_t fixed = chip.SerialFixedFuseBits[op.Fuse];
            FuseBytes[op.Fuse] = static_cast<std::uint8_t>((data & ~fixed) | (FuseBytes[op.Fuse] & fixed));
        }
        break;
    }

    case Op::WriteLock: {
        std::uint8_t value = 0xFF;
        if (chip.Lock == LockStyle::Modern) {
            value = static_cast<std::uint8_t>(data | ~chip.LockBitsMask);
        } else {
            std::uint8_t lb1 = (Frame[1] >> chip.LockWriteShift) & 1;
            std::uint8_t lb2 = (Frame[1] >> (chip.LockWriteShift + 1)) & 1;
            value = static_cast<std::uint8_t>(0xFC | (lb2 << 1) | lb1);
        }
        // Lock bits can only be programmed; only a chip erase clears them.
        if (StartWrite(chip.FlashWriteUs, BusyKind::Other, 0, 0, false)) LockByte &= value;
        break;
    }

    default:
        break;  // reads were answered during the third byte; unknown instructions do nothing
    }
}
