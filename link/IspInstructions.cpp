#include "link/IspInstructions.h"

#include <array>

#include "device/DeviceParams.h"
#include "link/ChipSignature.h"
#include "link/DeviceInstructions.h"
#include "link/LinkDiagnosis.h"
#include "device/FuseGuard.h"
#include "link/LockLevels.h"
#include "link/SerialLine.h"
#include "link/ProgrammingSession.h"
#include "link/TransferPolicy.h"
#include "platform/Clock.h"

namespace {

// Between two programming-mode attempts, and after every stay in programming mode, the chip
// runs out of reset for this long before anything else happens.
constexpr unsigned ResetReleasePauseMs = 20;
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

std::uint8_t ByteOf(std::uint32_t value, int k) { return static_cast<std::uint8_t>(value >> (8 * k)); }
std::uint8_t ByteOf(std::int32_t value, int k) { return ByteOf(static_cast<std::uint32_t>(value), k); }

bool LineFailed(const ProgrammingSession& s) { return s.Line.Failed(); }

// The end of an instruction that the chip is waited for: WaitReady is false when the line
// failed (the failure outlives the close) or the chip stayed busy.
Outcome AfterWait(const ProgrammingSession& s, bool ready) {
    if (LineFailed(s)) return Outcome::LineFailed;
    return ready ? Outcome::Done : Outcome::ChipBusyTooLong;
}

// A pause starts once what it waits for has gone out: a batching line may still hold it.
void Pause(ProgrammingSession& s, unsigned milliseconds) {
    s.Line.Flush();
    s.Time().SleepMs(milliseconds);
}

// A negative delay from Device.ini must not become a sleep of days.
void PauseFor(ProgrammingSession& s, int milliseconds) {
    Pause(s, milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u);
}

void SendExtendedAddress(ProgrammingSession& s, int wordAddress) {
    SendInstructionNoAnswer(s, ByteOf(s.Device.ExtAdress, 0), 0x00, static_cast<std::uint8_t>(wordAddress >> 16),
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

bool ExtendedAddressBeforeEveryCodeByte(const ProgrammingSession& s) {
    return s.Policy->ExtendedAddress == ExtendedAddressRule::BeforeEveryCodeByte;
}

// The extended address as a code access needs it: the classic way before every byte on parts
// of 8 KiB or more, the fast way only where the bank changes.
void ExtendedAddressFor(ProgrammingSession& s, int wordAddress) {
    if (!ExtendedAddressBeforeEveryCodeByte(s)) {
        SelectCodeBank(s, wordAddress);
        return;
    }
    if (s.Device.CodeMemory >= 8192) SendExtendedAddress(s, wordAddress);
}

int WaitFieldOf(const ProgrammingSession& s, int kind) {
    switch (kind) {
    case 1: return s.Device.wtEEPROM;
    case 2: return s.Device.wtErase;
    default: return s.Device.wtFlash;
    }
}
// The classic waits: a poll and a pause, at most 51 times; EEPROM data polling with a pause
// after every read, at most 101 reads; otherwise the device's fixed wait. A chip still busy at
// the end is taken as done.
void ClassicWait(ProgrammerHost& host, int kind, int address, int value) {
    ProgrammingSession& s = host.Session();
    const std::int32_t polling = s.Device.Polling;
    if (polling != 0) {
        for (int poll = 1;; ++poll) {
            const std::uint8_t answer = ByteOf(
                ExchangeInstruction(s, {ByteOf(polling, 0), ByteOf(polling, 1), 0x00, 0x00}, FourthByteAnswer), 0);
            if (LineFailed(s)) return;
            Pause(s, PollPauseMs);
            // Still busy after the last poll is taken as done; the verify step will tell.
            if ((answer & 0x01) == 0 || poll >= MaxReadyPolls) return;
        }
    }
    if (kind == 1 && address >= 0 && value >= 0 && CanDataPoll(value)) {
        for (int read = 1;; ++read) {
            const std::uint8_t b = ReadDataByte(host, address);
            if (LineFailed(s) || read >= MaxDataPollReads) return;
            Pause(s, PollPauseMs);
            if (b == value) return;
        }
    }
    PauseFor(s, WaitFieldOf(s, kind));
}

// The fast waits: the chip is asked until it is ready, with a pause only after an answer that
// it is still busy, for at most ReadyBoundFactor times the device's wait. Without a way to ask
// (no Poll RDY/BSY, and an EEPROM byte that cannot be data-polled) the fixed wait stays.
bool WaitUntilReady(ProgrammerHost& host, int kind, int address, int value) {
    ProgrammingSession& s = host.Session();
    const std::int32_t pollingCode = s.Device.Polling;
    const bool polling = pollingCode != 0;
    const bool dataPolling = !polling && kind == 1 && address >= 0 && value >= 0 && CanDataPoll(value);
    if (!polling && !dataPolling) {
        PauseFor(s, WaitFieldOf(s, kind));
        return !LineFailed(s);
    }
    s.Line.Flush();
    Clock& clock = s.Time();
    const int wait = WaitFieldOf(s, kind);
    const std::int64_t boundMicros = std::int64_t{ReadyBoundFactor} * (wait > 0 ? wait : 1) * 1000;
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        bool ready = false;
        if (polling) {
            const std::uint32_t answer = ExchangeInstruction(
                s, {ByteOf(pollingCode, 0), ByteOf(pollingCode, 1), 0x00, 0x00}, ReadyBitAnswer);
            ready = (answer & ReadyBitAnswer) == 0;
        } else {
            ready = ReadDataByte(host, address) == value;
        }
        if (LineFailed(s)) return false;
        if (ready) return true;
        if (clock.NowMicroseconds() - start >= boundMicros) return false;
        Pause(s, PollPauseMs);
    }
}

// A positive RESET pulse, SCK and MOSI being low, then the chip's enable delay: whatever SCK did
// before (a stray edge while the port came up, a frame out of step), the chip's serial
// interface starts again in step with the clock.
void PulseReset(ProgrammingSession& s) {
    s.Line.SetBreak(false);
    s.Line.SetBreak(true);
    Pause(s, EnableDelayMs);
}

// A positive SCK pulse: the chip's frame moves on by one bit, so that successive retries try
// every bit offset in turn. The parts whose data sheets ask for this resync instead of a
// RESET pulse say so in Device.ini (ResyncBySck).
void PulseSck(ProgrammingSession& s) {
    s.Line.SetRts(true);
    s.Line.SetRts(false);
    Pause(s, SckResyncPauseMs);
}

void ResyncAfterMissingEcho(ProgrammingSession& s) {
    if (s.Device.ResyncBySck != 0)
        PulseSck(s);
    else {
        // The last instruction may have left MOSI high.
        s.Line.SetDtrRts(false, false);
        LinkOpenedWithLinesLow(s);
        PulseReset(s);
    }
}

InstructionBytes BytesOfWord(std::uint32_t word) {
    return {ByteOf(word, 3), ByteOf(word, 2), ByteOf(word, 1), ByteOf(word, 0)};
}

}  // namespace

std::uint8_t SendInstruction(ProgrammingSession& session, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                             std::uint8_t b3) {
    return ByteOf(ExchangeInstruction(session, {b0, b1, b2, b3}, FourthByteAnswer), 0);
}

void SendInstructionNoAnswer(ProgrammingSession& session, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                             std::uint8_t b3) {
    QueueInstruction(session, {b0, b1, b2, b3}, NoAnswer);
}

void SelectCodeBank(ProgrammingSession& session, int wordAddress) {
    // Parts up to 128 KiB reach every word with the 16-bit address; some do not know the
    // instruction at all.
    if (session.Device.CodeMemory <= 2 * WordsPerBank) return;
    const int bank = wordAddress / WordsPerBank;
    if (bank == session.BankSent) return;
    SendExtendedAddress(session, wordAddress);
    if (!LineFailed(session)) session.BankSent = bank;
}

void LeaveProgramming(ProgrammerHost& host) {
    ProgrammingSession& s = host.Session();
    // Only a close that happened here speaks for this command.
    const bool wasOpen = s.Line.IsOpen();
    CloseLink(s.Line);
    if (wasOpen && s.Line.ResetMayBeHeld()) host.ResetMayBeHeld = true;
    s.Time().SleepMs(ResetReleasePauseMs);
    // Restore rather than enable: a modal dialog that reached the chip keeps the main window
    // disabled behind it.
    host.SetEnabled(host.EnabledBeforeProgramming);
    host.InProgMode = false;
    s.Policy = &ClassicTransferPolicy();
}

bool EnterProgramming(ProgrammerHost& host) {
    ProgrammingSession& s = host.Session();
    if (host.StopRequested()) {
        // After a stop nothing more reaches the chip; a link still open is let go.
        if (host.InProgMode || s.Line.IsOpen()) LeaveProgramming(host);
        return false;
    }
    if (!host.InProgMode) host.EnabledBeforeProgramming = host.Enabled();
    const TransferPolicy& policy = TransferPolicyFor(host.FastTransfers());
    s.Line.ChipClockKHz = host.AtFactoryClockRate ? FactoryChipClockKHz : host.ChipClockKHz();
    LeaveProgramming(host);
    s.EnableAnswers.Clear();
    for (int attempt = 0; attempt < host.ProgrammingModeAttempts(); ++attempt) {
        if (attempt > 0 && host.StopRequested()) break;
        host.SetEnabled(false);
        if (!OpenLink(s.Line, host.ComPortText())) {
            host.LastLinkDiagnosis = DiagnoseOpenLinkFailure(s.Line);
            host.SetEnabled(host.EnabledBeforeProgramming);
            return false;
        }
        s.Policy = &policy;
        LinkOpenedWithLinesLow(s);
        s.BankSent = -1;
        // Only now are SCK and MOSI known to be low: the pulse puts right whatever they did while
        // the port (or an adapter's bit-bang mode) came up.
        PulseReset(s);
        if (SendProgramEnable(host)) {
            host.InProgMode = true;
            host.LastLinkDiagnosis = {};
            return true;
        }
        const bool dead = LineFailed(s);
        LeaveProgramming(host);
        // Another attempt cannot revive a line that has failed (an adapter pulled out).
        if (dead) break;
    }
    // Attempts cut short by a stop show nothing certain of the chip (one out of step answers a
    // later send); a line that failed is a fact all the same.
    const LinkTrouble trouble = LineFailed(s)            ? LinkTrouble::LineFailed
                                : host.StopRequested() ? LinkTrouble::None
                                                       : s.EnableAnswers.Verdict();
    host.LastLinkDiagnosis = {trouble, PortOpenFailure::None};
    host.InProgMode = false;
    host.SetEnabled(host.EnabledBeforeProgramming);
    return false;
}

bool SendProgramEnable(ProgrammerHost& host) {
    ProgrammingSession& s = host.Session();
    const std::int32_t code = s.Device.ProgramEnable;
    const InstructionBytes enable{ByteOf(code, 0), ByteOf(code, 1), ByteOf(code, 2), ByteOf(code, 3)};
    Clock& clock = s.Time();
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        const std::uint32_t answer = ExchangeInstruction(s, enable, ThirdByteAnswer);
        if (LineFailed(s)) return false;
        s.EnableAnswers.Note(ByteOf(answer, 1));
        // In step, the chip echoes the second byte while the third goes out.
        if (ByteOf(answer, 1) == enable[1]) return true;
        host.ReceiveStopRequest();
        if (host.StopRequested() || clock.NowMicroseconds() - start >= ProgramEnableMicros) return false;
        ResyncAfterMissingEcho(s);
        if (LineFailed(s)) return false;
    }
}

bool CheckSignature(ProgrammerHost& host, std::int32_t expected) {
    const std::int32_t readSignature = host.Session().Device.ReadSignature;
    if (readSignature == 0) return true;
    const std::optional<std::uint32_t> signature = ReadChipSignature(host, readSignature);
    return signature && *signature == static_cast<std::uint32_t>(expected);
}

Outcome LinkFailure(const ProgrammerHost& host, Outcome otherwise) {
    if (host.LastLinkDiagnosis.Trouble != LinkTrouble::None) return OutcomeOf(host.LastLinkDiagnosis);
    if (LineFailed(host.Session())) return Outcome::LineFailed;
    return otherwise;
}

Outcome EnterFailure(const ProgrammerHost& host) {
    if (host.StopRequested()) return Outcome::Stopped;
    // EnterProgramming leaves a diagnosis whenever it fails without a stop.
    return LinkFailure(host, Outcome::NoEcho);
}

bool EraseChip(ProgrammerHost& host) { return EraseChipOutcome(host) == Outcome::Done; }

Outcome EraseChipOutcome(ProgrammerHost& host) {
    ProgrammingSession& s = host.Session();
    const std::int32_t erase = s.Device.ChipErase;
    if (erase == 0) return Outcome::NotSupported;
    if (!EnterProgramming(host)) return EnterFailure(host);
    SendInstructionNoAnswer(s, ByteOf(erase, 0), ByteOf(erase, 1), 0x00, 0x00);
    const bool ready = WaitReady(host, 2, -1, -1);
    LeaveProgramming(host);
    return AfterWait(s, ready);
}

bool WaitReady(ProgrammerHost& host, int kind, int address, int value) {
    ProgrammingSession& s = host.Session();
    if (LineFailed(s)) return false;
    if (s.Policy->PollUntilReady) return WaitUntilReady(host, kind, address, value);
    ClassicWait(host, kind, address, value);
    return !LineFailed(s);
}

bool WriteLockBits(ProgrammerHost& host, int level) { return WriteLockBitsOutcome(host, level) == Outcome::Done; }

Outcome WriteLockBitsOutcome(ProgrammerHost& host, int level) {
    ProgrammingSession& s = host.Session();
    const std::int32_t code = s.Device.WriteLockBit;
    if (code == 0) return Outcome::NotSupported;
    // Only the three levels of the protect list have lock values; anything else locks nothing.
    if (level < 0 || level >= static_cast<int>(LockLevelValues.size())) return Outcome::NotSupported;
    if (!EnterProgramming(host)) return EnterFailure(host);
    const std::uint8_t lock = LockLevelValues[static_cast<std::size_t>(level)];
    if (code == LockStyleFourthByte) {
        SendInstructionNoAnswer(s, ByteOf(code, 0), ByteOf(code, 1), ByteOf(code, 2),
                                static_cast<std::uint8_t>(0xFC | lock));
    } else {
        SendInstructionNoAnswer(s, ByteOf(code, 0), static_cast<std::uint8_t>(ByteOf(code, 1) | (lock << 1)),
                                ByteOf(code, 2), ByteOf(code, 3));
    }
    const bool ready = WaitReady(host, 0, -1, -1);
    LeaveProgramming(host);
    return AfterWait(s, ready);
}

bool QueueReadCodeByte(ProgrammerHost& host, int address) {
    ProgrammingSession& s = host.Session();
    std::uint8_t opcode = ByteOf(s.Device.ReadProgram, 0);
    if (opcode == 0) return false;
    const int word = address / 2;
    if (address % 2 != 0) opcode |= 0x08;  // odd byte: the high byte of the word
    ExtendedAddressFor(s, word);
    QueueInstruction(s, {opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0xFF},
                     FourthByteAnswer);
    return true;
}

std::uint8_t ReadCodeByte(ProgrammerHost& host, int address) {
    return QueueReadCodeByte(host, address) ? ByteOf(TakeAnswer(host.Session()), 0) : 0;
}

void WriteCodeByte(ProgrammerHost& host, int address, std::uint8_t data) {
    ProgrammingSession& s = host.Session();
    const TDeviceParams& device = s.Device;
    std::uint8_t opcode = ByteOf(device.WriteProgram, 0);
    if (opcode == 0) return;
    if (address % 2 != 0) opcode |= 0x08;
    const bool pageMode = device.WriteProgramPage != 0 && device.CodePageSize != 0;
    // A page load addresses the word within the page buffer; the page itself is named when it
    // is committed (and by the extended address, which stays in the chip until then).
    const int inPage = pageMode ? (address & (device.CodePageSize - 1)) : address;
    const int word = inPage >> 1;
    ExtendedAddressFor(s, address >> 1);
    SendInstructionNoAnswer(s, opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), data);
}

bool QueueReadDataByte(ProgrammerHost& host, int address) {
    ProgrammingSession& s = host.Session();
    const std::uint8_t opcode = ByteOf(s.Device.ReadEEPROM, 0);
    if (opcode == 0) return false;
    QueueInstruction(s, {opcode, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0xFF},
                     FourthByteAnswer);
    return true;
}

std::uint8_t ReadDataByte(ProgrammerHost& host, int address) {
    return QueueReadDataByte(host, address) ? ByteOf(TakeAnswer(host.Session()), 0) : 0;
}

void WriteDataByte(ProgrammerHost& host, int address, std::uint8_t data) {
    ProgrammingSession& s = host.Session();
    const TDeviceParams& device = s.Device;
    const bool pageMode = device.WriteEEPROMPage != 0 && device.DataPageSize != 0;
    // Byte-mode chips (the ATmega8, for one) have no Load EEPROM Page instruction: they are
    // sent their own Write EEPROM opcode, or their EEPROM would stay unwritten.
    const std::uint8_t opcode = pageMode ? ByteOf(device.LoadEEPROMPage, 0) : ByteOf(device.WriteEEPROM, 0);
    if (opcode == 0) return;
    const int target = pageMode ? (address & (device.DataPageSize - 1)) : address;
    SendInstructionNoAnswer(s, opcode, static_cast<std::uint8_t>(target >> 8), static_cast<std::uint8_t>(target), data);
}

std::uint8_t ReadFuse(ProgrammerHost& host, int fuse) {
    ProgrammingSession& s = host.Session();
    if (!DeviceCanReadFuse(s.Device, fuse)) return 0xFF;
    const FuseForm& form = *s.Device.FuseForms.Read[static_cast<std::size_t>(fuse)];
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return 0xFF;
    const std::uint32_t answer = ExchangeInstruction(s, BytesOfWord(form.Instruction(0)), form.AnswerBits());
    if (entered) LeaveProgramming(host);
    return LineFailed(s) ? 0xFF : form.ValueOf(answer);
}

std::uint8_t FuseValueWritten(const ProgrammingSession& session, std::uint8_t value, int fuse) {
    return GuardedFuseValue(session.Fuses(), value, fuse);
}

bool WriteFuse(ProgrammerHost& host, std::uint8_t value, int fuse) {
    ProgrammingSession& s = host.Session();
    if (!DeviceCanWriteFuse(s.Device, fuse)) return false;
    const FuseForm& form = *s.Device.FuseForms.Write[static_cast<std::size_t>(fuse)];
    // No fuse write may shut the serial programming interface out.
    const std::uint32_t word = form.Instruction(FuseValueWritten(s, value, fuse));
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return false;
    QueueInstruction(s, BytesOfWord(word), NoAnswer);
    if (entered) LeaveProgramming(host);
    return !LineFailed(s);
}
