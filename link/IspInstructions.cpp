#include "link/IspInstructions.h"

#include <array>

#include "device/DeviceParams.h"
#include "device/SelectedFuseLayout.h"
#include "link/ChipSignature.h"
#include "link/DeviceInstructions.h"
#include "link/LinkDiagnosis.h"
#include "link/FuseGuard.h"
#include "link/LockLevels.h"
#include "link/SerialLine.h"
#include "link/TransferPolicy.h"
#include "platform/Clock.h"

namespace {

// What the chip answered to the programming-enable instructions of the running EnterProgramming.
ProgrammingEnableAnswers EnableAnswers;

// Between two programming-mode attempts, and after every stay in programming mode, the chip
// runs out of reset for this long before anything else happens.
constexpr unsigned ResetReleasePauseMs = 20;
constexpr int EnterAttempts = 4;
// After RESET is asserted the chip's serial programming interface takes no bit for this long.
constexpr unsigned EnableDelayMs = 20;
// Programming Enable is sent again until the echo comes or this much time has passed: a bound by
// time, so that a fast line is as patient with a chip as a slow one.
constexpr std::int64_t ProgramEnableMicros = 2'000'000;
// After an SCK resync pulse, which needs no wait of the chip: keeps the retries bounded by the
// time above alone, whatever a line operation costs.
constexpr unsigned SckResyncPauseMs = 1;
constexpr int MaxReadyPolls = 51;
constexpr int MaxDataPollReads = 101;
constexpr unsigned PollPauseMs = 1;

// Fast transfers wait for a busy chip at most this many times the device's wait field. The
// fields hold the data sheets' programming times (tWD_FLASH 4.5 ms, tWD_EEPROM 3.6 to 9 ms,
// tWD_ERASE 9 to 55 ms), rounded up; the chips time their writes with the internal RC
// oscillator, which runs slow at low voltage and temperature by far less than this. A chip
// still busy after ten times its time is not going to finish: the write has failed.
constexpr int ReadyBoundFactor = 10;

// This exact lock instruction carries the lock bits in its fourth byte.
constexpr std::int32_t LockStyleFourthByte = 0xE0AC;

// Words per bank of the 16-bit word address of the code instructions; beyond it the chip takes
// bits 16-23 from its extended address register.
constexpr int WordsPerBank = 0x10000;

// The bank the chip's extended address register was last given in this programming session;
// -1 before the first (the value reset leaves there is not relied on).
int BankSent = -1;

std::uint8_t ByteOf(std::uint32_t value, int k) { return static_cast<std::uint8_t>(value >> (8 * k)); }
std::uint8_t ByteOf(std::int32_t value, int k) { return ByteOf(static_cast<std::uint32_t>(value), k); }

bool LineFailed() { return SerialLine.Failed(); }

// A pause starts once what it waits for has gone out: a batching line may still hold it.
void Pause(unsigned milliseconds) {
    SerialLine.Flush();
    ProgramClock().SleepMs(milliseconds);
}

// A negative delay from Device.ini must not become a sleep of days.
void PauseFor(int milliseconds) { Pause(milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u); }

void SendExtendedAddress(int wordAddress) {
    SendInstructionNoAnswer(ByteOf(DeviceParams.ExtAdress, 0), 0x00, static_cast<std::uint8_t>(wordAddress >> 16),
                            0x00);
}

// While an EEPROM byte is being written, reading it back gives a stand-in value instead of
// the byte: 0xFF on the ATmega parts; on the AT90S parts one value during the auto-erase and
// another after it (0x80 then 0x7F, or 0x00 then 0xFF). A byte equal to one of them would seem
// written at once and the next write would be sent to a busy chip and lost, so such bytes get
// the fixed wait instead.
bool CanDataPoll(int value) {
    return value != 0xFF && value != 0x80 && value != 0x7F && value != 0x00;
}

bool ExtendedAddressBeforeEveryCodeByte() {
    return ActiveTransferPolicy().ExtendedAddress == ExtendedAddressRule::BeforeEveryCodeByte;
}

// The extended address as a code access needs it: the classic way before every byte on parts
// of 8 KiB or more, the fast way only where the bank changes.
void ExtendedAddressFor(int wordAddress) {
    if (!ExtendedAddressBeforeEveryCodeByte()) {
        SelectCodeBank(wordAddress);
        return;
    }
    if (DeviceParams.CodeMemory >= 8192) SendExtendedAddress(wordAddress);
}

int WaitFieldOf(int kind) {
    switch (kind) {
    case 1: return DeviceParams.wtEEPROM;
    case 2: return DeviceParams.wtErase;
    default: return DeviceParams.wtFlash;
    }
}

// The classic waits: a poll and a pause, at most 51 times; EEPROM data polling with a pause
// after every read, at most 101 reads; otherwise the device's fixed wait. A chip still busy at
// the end is taken as done.
void ClassicWait(ProgrammerHost& host, int kind, int address, int value) {
    if (DeviceParams.Polling != 0) {
        for (int poll = 1;; ++poll) {
            const std::uint8_t answer = ByteOf(
                ExchangeInstruction({ByteOf(DeviceParams.Polling, 0), ByteOf(DeviceParams.Polling, 1), 0x00, 0x00},
                                    FourthByteAnswer),
                0);
            if (LineFailed()) return;
            Pause(PollPauseMs);
            // Still busy after the last poll is taken as done; the verify step will tell.
            if ((answer & 0x01) == 0 || poll >= MaxReadyPolls) return;
        }
    }
    if (kind == 1 && address >= 0 && value >= 0 && CanDataPoll(value)) {
        for (int read = 1;; ++read) {
            const std::uint8_t b = ReadDataByte(host, address);
            if (LineFailed() || read >= MaxDataPollReads) return;
            Pause(PollPauseMs);
            if (b == value) return;
        }
    }
    PauseFor(WaitFieldOf(kind));
}

// The fast waits: the chip is asked until it is ready, with a pause only after an answer that
// it is still busy, for at most ReadyBoundFactor times the device's wait. Without a way to ask
// (no Poll RDY/BSY, and an EEPROM byte that cannot be data-polled) the fixed wait stays.
bool WaitUntilReady(ProgrammerHost& host, int kind, int address, int value) {
    const bool polling = DeviceParams.Polling != 0;
    const bool dataPolling = !polling && kind == 1 && address >= 0 && value >= 0 && CanDataPoll(value);
    if (!polling && !dataPolling) {
        PauseFor(WaitFieldOf(kind));
        return !LineFailed();
    }
    SerialLine.Flush();
    Clock& clock = ProgramClock();
    const int wait = WaitFieldOf(kind);
    const std::int64_t boundMicros = std::int64_t{ReadyBoundFactor} * (wait > 0 ? wait : 1) * 1000;
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        bool ready = false;
        if (polling) {
            const std::uint32_t answer = ExchangeInstruction(
                {ByteOf(DeviceParams.Polling, 0), ByteOf(DeviceParams.Polling, 1), 0x00, 0x00}, ReadyBitAnswer);
            ready = (answer & ReadyBitAnswer) == 0;
        } else {
            ready = ReadDataByte(host, address) == value;
        }
        if (LineFailed()) return false;
        if (ready) return true;
        if (clock.NowMicroseconds() - start >= boundMicros) return false;
        Pause(PollPauseMs);
    }
}

// A positive RESET pulse, SCK and MOSI being low, then the chip's enable delay: whatever SCK did
// before (a stray edge while the port came up, a frame out of step), the chip's serial
// interface starts again in step with the clock.
void PulseReset() {
    SerialLine.SetBreak(false);
    SerialLine.SetBreak(true);
    Pause(EnableDelayMs);
}

// A positive SCK pulse: the chip's frame moves on by one bit, so that successive retries try
// every bit offset in turn. The parts whose data sheets ask for this resync instead of a
// RESET pulse say so in Device.ini (ResyncBySck).
void PulseSck() {
    SerialLine.SetRts(true);
    SerialLine.SetRts(false);
    Pause(SckResyncPauseMs);
}

void ResyncAfterMissingEcho() {
    if (DeviceParams.ResyncBySck != 0)
        PulseSck();
    else {
        // The last instruction may have left MOSI high.
        SerialLine.SetDtrRts(false, false);
        LinkOpenedWithLinesLow();
        PulseReset();
    }
}

}  // namespace

std::uint8_t SendInstruction(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return ByteOf(ExchangeInstruction({b0, b1, b2, b3}, FourthByteAnswer), 0);
}

void SendInstructionNoAnswer(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    QueueInstruction({b0, b1, b2, b3}, NoAnswer);
}

void SelectCodeBank(int wordAddress) {
    // Parts up to 128 KiB reach every word with the 16-bit address; some do not know the
    // instruction at all.
    if (DeviceParams.CodeMemory <= 2 * WordsPerBank) return;
    const int bank = wordAddress / WordsPerBank;
    if (bank == BankSent) return;
    SendExtendedAddress(wordAddress);
    if (!LineFailed()) BankSent = bank;
}

void LeaveProgramming(ProgrammerHost& host) {
    // Only a close that happened here speaks for this command.
    const bool wasOpen = SerialLine.IsOpen();
    CloseLink();
    if (wasOpen && SerialLine.ResetMayBeHeld()) host.ResetMayBeHeld = true;
    ProgramClock().SleepMs(ResetReleasePauseMs);
    // Restore rather than enable: a modal dialog that reached the chip keeps the main window
    // disabled behind it.
    host.SetEnabled(host.EnabledBeforeProgramming);
    host.InProgMode = false;
    SetActiveTransferPolicy(ClassicTransferPolicy());
}

bool EnterProgramming(ProgrammerHost& host) {
    if (host.StopRequested()) {
        // After a stop nothing more reaches the chip; a link still open is let go.
        if (host.InProgMode || SerialLine.IsOpen()) LeaveProgramming(host);
        return false;
    }
    if (!host.InProgMode) host.EnabledBeforeProgramming = host.Enabled();
    const TransferPolicy& policy = TransferPolicyFor(host.FastTransfers());
    SerialLine.ChipClockKHz = host.AtFactoryClockRate ? FactoryChipClockKHz : host.ChipClockKHz();
    LeaveProgramming(host);
    EnableAnswers.Clear();
    for (int attempt = 0; attempt < EnterAttempts; ++attempt) {
        if (attempt > 0 && host.StopRequested()) break;
        host.SetEnabled(false);
        if (!OpenLink(host.ComPortText())) {
            host.LastLinkDiagnosis = DiagnoseOpenLinkFailure();
            host.SetEnabled(host.EnabledBeforeProgramming);
            return false;
        }
        SetActiveTransferPolicy(policy);
        LinkOpenedWithLinesLow();
        BankSent = -1;
        // Only now are SCK and MOSI known to be low: the pulse puts right whatever they did while
        // the port (or an adapter's bit-bang mode) came up.
        PulseReset();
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
    // Attempts cut short by a stop show nothing certain of the chip (one out of step answers a
    // later send); a line that failed is a fact all the same.
    const LinkTrouble trouble = LineFailed()             ? LinkTrouble::LineFailed
                                : host.StopRequested() ? LinkTrouble::None
                                                       : EnableAnswers.Verdict();
    host.LastLinkDiagnosis = {trouble, PortOpenFailure::None};
    host.InProgMode = false;
    host.SetEnabled(host.EnabledBeforeProgramming);
    return false;
}

bool SendProgramEnable(ProgrammerHost& host) {
    const InstructionBytes enable{ByteOf(DeviceParams.ProgramEnable, 0), ByteOf(DeviceParams.ProgramEnable, 1),
                                  ByteOf(DeviceParams.ProgramEnable, 2), ByteOf(DeviceParams.ProgramEnable, 3)};
    Clock& clock = ProgramClock();
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        const std::uint32_t answer = ExchangeInstruction(enable, ThirdByteAnswer);
        if (LineFailed()) return false;
        EnableAnswers.Note(ByteOf(answer, 1));
        // In step, the chip echoes the second byte while the third goes out.
        if (ByteOf(answer, 1) == enable[1]) return true;
        host.ReceiveStopRequest();
        if (host.StopRequested() || clock.NowMicroseconds() - start >= ProgramEnableMicros) return false;
        ResyncAfterMissingEcho();
        if (LineFailed()) return false;
    }
}

bool CheckSignature(ProgrammerHost& host, std::int32_t expected) {
    if (DeviceParams.ReadSignature == 0) return true;
    const std::optional<std::uint32_t> signature = ReadChipSignature(host, DeviceParams.ReadSignature);
    return signature && *signature == static_cast<std::uint32_t>(expected);
}

bool EraseChip(ProgrammerHost& host) {
    if (DeviceParams.ChipErase == 0) return false;
    if (!EnterProgramming(host)) return false;
    SendInstructionNoAnswer(ByteOf(DeviceParams.ChipErase, 0), ByteOf(DeviceParams.ChipErase, 1), 0x00, 0x00);
    const bool ready = WaitReady(host, 2, -1, -1);
    LeaveProgramming(host);
    return ready && !LineFailed();
}

bool WaitReady(ProgrammerHost& host, int kind, int address, int value) {
    if (LineFailed()) return false;
    if (ActiveTransferPolicy().PollUntilReady) return WaitUntilReady(host, kind, address, value);
    ClassicWait(host, kind, address, value);
    return !LineFailed();
}

bool WriteLockBits(ProgrammerHost& host, int level) {
    if (DeviceParams.WriteLockBit == 0) return false;
    // Only the three levels of the protect list have lock values; anything else locks nothing.
    if (level < 0 || level >= static_cast<int>(LockLevelValues.size())) return false;
    if (!EnterProgramming(host)) return false;
    const std::uint8_t lock = LockLevelValues[static_cast<std::size_t>(level)];
    const std::int32_t code = DeviceParams.WriteLockBit;
    if (code == LockStyleFourthByte) {
        SendInstructionNoAnswer(ByteOf(code, 0), ByteOf(code, 1), ByteOf(code, 2),
                                static_cast<std::uint8_t>(0xFC | lock));
    } else {
        SendInstructionNoAnswer(ByteOf(code, 0), static_cast<std::uint8_t>(ByteOf(code, 1) | (lock << 1)),
                                ByteOf(code, 2), ByteOf(code, 3));
    }
    const bool ready = WaitReady(host, 0, -1, -1);
    LeaveProgramming(host);
    return ready && !LineFailed();
}

bool QueueReadCodeByte(ProgrammerHost&, int address) {
    std::uint8_t opcode = ByteOf(DeviceParams.ReadProgram, 0);
    if (opcode == 0) return false;
    const int word = address / 2;
    if (address % 2 != 0) opcode |= 0x08;  // odd byte: the high byte of the word
    ExtendedAddressFor(word);
    QueueInstruction({opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0xFF},
                     FourthByteAnswer);
    return true;
}

std::uint8_t ReadCodeByte(ProgrammerHost& host, int address) {
    return QueueReadCodeByte(host, address) ? ByteOf(TakeAnswer(), 0) : 0;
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
    ExtendedAddressFor(address >> 1);
    SendInstructionNoAnswer(opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), data);
}

bool QueueReadDataByte(ProgrammerHost&, int address) {
    const std::uint8_t opcode = ByteOf(DeviceParams.ReadEEPROM, 0);
    if (opcode == 0) return false;
    QueueInstruction({opcode, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0xFF},
                     FourthByteAnswer);
    return true;
}

std::uint8_t ReadDataByte(ProgrammerHost& host, int address) {
    return QueueReadDataByte(host, address) ? ByteOf(TakeAnswer(), 0) : 0;
}

void WriteDataByte(ProgrammerHost&, int address, std::uint8_t data) {
    const bool pageMode = DeviceParams.WriteEEPROMPage != 0 && DeviceParams.DataPageSize != 0;
    // Byte-mode chips (the ATmega8, for one) have no Load EEPROM Page instruction: they are
    // sent their own Write EEPROM opcode, or their EEPROM would stay unwritten.
    const std::uint8_t opcode = pageMode ? ByteOf(DeviceParams.LoadEEPROMPage, 0)
                                         : ByteOf(DeviceParams.WriteEEPROM, 0);
    if (opcode == 0) return;
    const int target = pageMode ? (address & (DeviceParams.DataPageSize - 1)) : address;
    SendInstructionNoAnswer(opcode, static_cast<std::uint8_t>(target >> 8), static_cast<std::uint8_t>(target), data);
}

std::uint8_t ReadFuse(ProgrammerHost& host, int fuse) {
    if (!DeviceCanReadFuse(fuse)) return 0xFF;
    const FuseForm& form = *DeviceParams.FuseForms.Read[static_cast<std::size_t>(fuse)];
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return 0xFF;
    const std::uint32_t word = form.Instruction(0);
    const std::uint32_t answer =
        ExchangeInstruction({ByteOf(word, 3), ByteOf(word, 2), ByteOf(word, 1), ByteOf(word, 0)}, form.AnswerBits());
    if (entered) LeaveProgramming(host);
    return LineFailed() ? 0xFF : form.ValueOf(answer);
}

std::uint8_t FuseValueWritten(std::uint8_t value, int fuse) {
    return GuardedFuseValue(SelectedFuseLayout ? &*SelectedFuseLayout : nullptr, value, fuse);
}

bool WriteFuse(ProgrammerHost& host, std::uint8_t value, int fuse) {
    if (!DeviceCanWriteFuse(fuse)) return false;
    const FuseForm& form = *DeviceParams.FuseForms.Write[static_cast<std::size_t>(fuse)];
    // No fuse write may shut the serial programming interface out.
    const std::uint32_t word = form.Instruction(FuseValueWritten(value, fuse));
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return false;
    SendInstructionNoAnswer(ByteOf(word, 3), ByteOf(word, 2), ByteOf(word, 1), ByteOf(word, 0));
    if (entered) LeaveProgramming(host);
    return !LineFailed();
}
