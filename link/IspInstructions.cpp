#include "link/IspInstructions.h"

#include <array>

#include "device/DeviceParams.h"
#include "device/SelectedFuseLayout.h"
#include "link/ChipSignature.h"
#include "link/LinkDiagnosis.h"
#include "link/FuseGuard.h"
#include "link/LockLevels.h"
#include "link/SerialLine.h"
#include "platform/Clock.h"

namespace {

using Bytes = std::array<std::uint8_t, 4>;

std::uint64_t InstructionCount = 0;
// What the chip answered to the programming-enable instructions of the running EnterProgramming.
ProgrammingEnableAnswers EnableAnswers;

// Between two programming-mode attempts, and after every stay in programming mode, the chip
// runs out of reset for this long before anything else happens.
constexpr unsigned ResetReleasePauseMs = 20;
constexpr int EnterAttempts = 4;
constexpr int ProgramEnableSends = 32;
constexpr int ProgramEnableSeconds = 2;
constexpr int MaxReadyPolls = 51;
constexpr int MaxDataPollReads = 101;

// This exact lock instruction carries the lock bits in its fourth byte.
constexpr std::int32_t LockStyleFourthByte = 0xE0AC;

std::uint8_t ByteOf(std::int32_t value, int k) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

// Sends one instruction and returns the four bytes received. Nothing goes out once the line
// has failed: the answers are then all 0 and SerialLine.Failed() tells why.
Bytes Exchange(const Bytes& out) {
    Bytes in{};
    if (SerialLine.Failed()) return in;
    ++InstructionCount;
    for (std::size_t k = 0; k < out.size(); ++k) {
        in[k] = TransferByte(out[k]);
        if (SerialLine.Failed()) return Bytes{};
    }
    return in;
}

bool LineFailed() { return SerialLine.Failed(); }

void Pause(int milliseconds) {
    // A negative delay from Device.ini must not become a sleep of days.
    ProgramClock().SleepMs(milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u);
}

void SendExtendedAddress(int wordAddress) {
    SendInstruction(ByteOf(DeviceParams.ExtAdress, 0), 0x00,
                    static_cast<std::uint8_t>(wordAddress >> 16), 0x00);
}

// While an EEPROM byte is being written, reading it back gives a stand-in value instead of
// the byte: 0xFF on the ATmega parts; on the AT90S parts one value during the auto-erase and
// another after it (0x80 then 0x7F, or 0x00 then 0xFF). A byte equal to one of them would seem
// written at once and the next write would be sent to a busy chip and lost, so such bytes get
// the fixed wait instead.
bool CanDataPoll(int value) {
    return value != 0xFF && value != 0x80 && value != 0x7F && value != 0x00;
}

bool NeedsExtendedAddress() { return DeviceParams.CodeMemory >= 8192; }

}  // namespace

std::uint8_t SendInstruction(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return Exchange({b0, b1, b2, b3})[3];
}

std::uint64_t InstructionsSent() { return InstructionCount; }

void LeaveProgramming(ProgrammerHost& host) {
    CloseLink();
    ProgramClock().SleepMs(ResetReleasePauseMs);
    // Restore rather than enable: a modal dialog that reached the chip keeps the main window
    // disabled behind it.
    host.SetEnabled(host.EnabledBeforeProgramming);
    host.InProgMode = false;
}

bool EnterProgramming(ProgrammerHost& host) {
    if (!host.InProgMode) host.EnabledBeforeProgramming = host.Enabled();
    LeaveProgramming(host);
    EnableAnswers.Clear();
    for (int attempt = 0; attempt < EnterAttempts; ++attempt) {
        host.SetEnabled(false);
        if (!OpenLink(host.ComPortText())) {
            host.LastLinkDiagnosis = DiagnoseOpenLinkFailure();
            host.SetEnabled(host.EnabledBeforeProgramming);
            return false;
        }
        if (SendProgramEnable(host)) {
            host.InProgMode = true;
            host.LastLinkDiagnosis = {};
            return true;
        }
        const bool dead = LineFailed();
        LeaveProgramming(host);
        // Another attempt cannot revive a line that has failed (an adapter pulled out).
        if (dead) break;
    }
    const LinkTrouble trouble = LineFailed() ? LinkTrouble::LineFailed : EnableAnswers.Verdict();
    host.LastLinkDiagnosis = {trouble, PortOpenFailure::None};
    host.InProgMode = false;
    host.SetEnabled(host.EnabledBeforeProgramming);
    return false;
}

bool SendProgramEnable(ProgrammerHost&) {
    const Bytes enable{ByteOf(DeviceParams.ProgramEnable, 0), ByteOf(DeviceParams.ProgramEnable, 1),
                       ByteOf(DeviceParams.ProgramEnable, 2), ByteOf(DeviceParams.ProgramEnable, 3)};
    const std::int64_t deadline = ProgramClock().CalendarSeconds() + ProgramEnableSeconds;
    for (int send = 0; send < ProgramEnableSends; ++send) {
        const Bytes answer = Exchange(enable);
        if (LineFailed()) return false;
        EnableAnswers.Note(answer[2]);
        // In step, the chip echoes the second byte while the third goes out.
        if (answer[2] == enable[1]) return true;
        if (ProgramClock().CalendarSeconds() > deadline) break;
    }
    return false;
}

bool CheckSignature(ProgrammerHost& host, std::int32_t expected) {
    if (DeviceParams.ReadSignature == 0) return true;
    const std::optional<std::uint32_t> signature = ReadChipSignature(host, DeviceParams.ReadSignature);
    return signature && *signature == static_cast<std::uint32_t>(expected);
}

bool EraseChip(ProgrammerHost& host) {
    if (DeviceParams.ChipErase == 0) return false;
    if (!EnterProgramming(host)) return false;
    SendInstruction(ByteOf(DeviceParams.ChipErase, 0), ByteOf(DeviceParams.ChipErase, 1), 0x00,
                    0x00);
    WaitReady(host, 2, -1, -1);
    LeaveProgramming(host);
    return !LineFailed();
}

void WaitReady(ProgrammerHost& host, int kind, int address, int value) {
    if (LineFailed()) return;
    if (DeviceParams.Polling != 0) {
        for (int poll = 1;; ++poll) {
            const std::uint8_t answer =
                SendInstruction(ByteOf(DeviceParams.Polling, 0), ByteOf(DeviceParams.Polling, 1),
                                0x00, 0x00);
            if (LineFailed()) return;
            ProgramClock().SleepMs(1);
            // Still busy after the last poll is taken as done; the verify step will tell.
            if ((answer & 0x01) == 0 || poll >= MaxReadyPolls) return;
        }
    }
    if (kind == 1 && address >= 0 && value >= 0 && CanDataPoll(value)) {
        for (int read = 1;; ++read) {
            const std::uint8_t b = ReadDataByte(host, address);
            if (LineFailed() || read >= MaxDataPollReads) return;
            ProgramClock().SleepMs(1);
            if (b == value) return;
        }
    }
    switch (kind) {
    case 1: Pause(DeviceParams.wtEEPROM); break;
    case 2: Pause(DeviceParams.wtErase); break;
    default: Pause(DeviceParams.wtFlash); break;
    }
}

bool WriteLockBits(ProgrammerHost& host, int level) {
    if (DeviceParams.WriteLockBit == 0) return false;
    // Only the three levels of the protect list have lock values; anything else locks nothing.
    if (level < 0 || level >= static_cast<int>(LockLevelValues.size())) return false;
    if (!EnterProgramming(host)) return false;
    const std::uint8_t lock = LockLevelValues[static_cast<std::size_t>(level)];
    const std::int32_t code = DeviceParams.WriteLockBit;
    if (code == LockStyleFourthByte) {
        SendInstruction(ByteOf(code, 0), ByteOf(code, 1), ByteOf(code, 2),
                        static_cast<std::uint8_t>(0xFC | lock));
    } else {
        SendInstruction(ByteOf(code, 0), static_cast<std::uint8_t>(ByteOf(code, 1) | (lock << 1)),
                        ByteOf(code, 2), ByteOf(code, 3));
    }
    WaitReady(host, 0, -1, -1);
    LeaveProgramming(host);
    return !LineFailed();
}

std::uint8_t ReadCodeByte(ProgrammerHost&, int address) {
    std::uint8_t opcode = ByteOf(DeviceParams.ReadProgram, 0);
    if (opcode == 0) return 0;
    const int word = address / 2;
    if (address % 2 != 0) opcode |= 0x08;  // odd byte: the high byte of the word
    if (NeedsExtendedAddress()) SendExtendedAddress(word);
    return SendInstruction(opcode, static_cast<std::uint8_t>(word >> 8),
                           static_cast<std::uint8_t>(word), 0xFF);
}

void WriteCodeByte(ProgrammerHost&, int address, std::uint8_t data) {
    std::uint8_t opcode = ByteOf(DeviceParams.WriteProgram, 0);
    if (opcode == 0) return;
    if (address % 2 != 0) opcode |= 0x08;
    const bool pageMode = DeviceParams.WriteProgramPage != 0 && DeviceParams.CodePageSize != 0;
    // A page load addresses the word within the page buffer; the page itself is named when it
    // is committed (and by the extended address, which stays in the chip until then).
    const int inPage = pageMode ? (address & (DeviceParams.CodePageSize - 1)) : address;
    const int word = inPage >> 1;
    if (NeedsExtendedAddress()) SendExtendedAddress(address >> 1);
    SendInstruction(opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word),
                    data);
}

std::uint8_t ReadDataByte(ProgrammerHost&, int address) {
    const std::uint8_t opcode = ByteOf(DeviceParams.ReadEEPROM, 0);
    if (opcode == 0) return 0;
    return SendInstruction(opcode, static_cast<std::uint8_t>(address >> 8),
                           static_cast<std::uint8_t>(address), 0xFF);
}

void WriteDataByte(ProgrammerHost&, int address, std::uint8_t data) {
    const bool pageMode = DeviceParams.WriteEEPROMPage != 0 && DeviceParams.DataPageSize != 0;
    // Byte-mode chips (the ATmega8, for one) have no Load EEPROM Page instruction: they are
    // sent their own Write EEPROM opcode, or their EEPROM would stay unwritten.
    const std::uint8_t opcode = pageMode ? ByteOf(DeviceParams.LoadEEPROMPage, 0)
                                         : ByteOf(DeviceParams.WriteEEPROM, 0);
    if (opcode == 0) return;
    const int target = pageMode ? (address & (DeviceParams.DataPageSize - 1)) : address;
    SendInstruction(opcode, static_cast<std::uint8_t>(target >> 8),
                    static_cast<std::uint8_t>(target), data);
}

std::uint8_t ReadFuse(ProgrammerHost& host, int fuse) {
    static constexpr std::array<std::array<std::uint8_t, 2>, 3> Read{{{0x50, 0x00}, {0x58, 0x08}, {0x50, 0x08}}};
    if (fuse < 0 || fuse > 2) return 0xFF;
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return 0xFF;
    const auto& code = Read[static_cast<std::size_t>(fuse)];
    const std::uint8_t value = SendInstruction(code[0], code[1], 0x00, 0x00);
    if (entered) LeaveProgramming(host);
    return LineFailed() ? 0xFF : value;
}

std::uint8_t FuseValueWritten(std::uint8_t value, int fuse) {
    return GuardedFuseValue(SelectedFuseLayout ? &*SelectedFuseLayout : nullptr, value, fuse);
}

bool WriteFuse(ProgrammerHost& host, std::uint8_t value, int fuse) {
    static constexpr std::array<std::uint8_t, 3> Write{0xA0, 0xA8, 0xA4};
    if (fuse < 0 || fuse > 2) return false;
    // No fuse write may shut the serial programming interface out.
    value = FuseValueWritten(value, fuse);
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return false;
    SendInstruction(0xAC, Write[static_cast<std::size_t>(fuse)], 0x00, value);
    if (entered) LeaveProgramming(host);
    return !LineFailed();
}
