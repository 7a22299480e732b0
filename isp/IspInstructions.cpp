#include "isp/IspInstructions.h"

#include <array>

#include "chip/ChipFailure.h"
#include "chip/LinkDiagnosis.h"
#include "chip/ProgrammingSession.h"
#include "chip/SessionFuses.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceParams.h"
#include "device/LockLevels.h"
#include "isp/BitBangIsp.h"
#include "isp/ChipSignature.h"
#include "isp/IspChipAccess.h"
#include "isp/TransferPolicy.h"
#include "platform/Clock.h"

namespace {

// Between two programming-mode attempts, and after every stay in programming mode, the chip
// runs out of reset for this long before anything else happens.
constexpr unsigned ResetReleasePauseMs = 20;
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

bool LineFailed(const IspChipAccess& s) { return s.Channel().Failed(); }

// One instruction and its answer at once (0 after a failure); only while no other answer is
// waiting to be taken.
std::uint32_t TakeOne(IspChipAccess& s) {
    std::vector<std::uint32_t> answers;
    if (!s.Channel().TakeAnswers(answers) || answers.size() != 1) return 0;
    return answers.front();
}

std::uint32_t Exchange(IspChipAccess& s, const InstructionBytes& out, std::uint32_t answerBits) {
    s.Channel().Queue(out, answerBits);
    return answerBits == NoAnswer ? 0 : TakeOne(s);
}

void NoAnswerInstruction(IspChipAccess& s, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    s.Channel().Queue({b0, b1, b2, b3}, NoAnswer);
}

void SelectBank(IspChipAccess& s, int wordAddress);

// The end of an instruction that the chip is waited for: WaitReady is false when the line
// failed (the failure outlives the close) or the chip stayed busy.
Outcome AfterWait(const IspChipAccess& s, bool ready) {
    if (LineFailed(s)) return Outcome::LineFailed;
    return ready ? Outcome::Done : Outcome::ChipBusyTooLong;
}

// A pause starts once what it waits for has gone out: a batching line may still hold it.
void Pause(IspChipAccess& s, unsigned milliseconds) { s.Channel().Pause(milliseconds); }

// A negative delay from Device.ini must not become a sleep of days.
void PauseFor(IspChipAccess& s, int milliseconds) {
    Pause(s, milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u);
}

void SendExtendedAddress(IspChipAccess& s, int wordAddress) {
    NoAnswerInstruction(s, ByteOf(s.Session().Device.ExtAdress, 0), 0x00, static_cast<std::uint8_t>(wordAddress >> 16),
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

bool ExtendedAddressBeforeEveryCodeByte(const IspChipAccess& s) {
    return s.Policy->ExtendedAddress == ExtendedAddressRule::BeforeEveryCodeByte;
}

// The extended address as a code access needs it: the classic way before every byte on parts
// of 8 KiB or more, the fast way only where the bank changes.
void ExtendedAddressFor(IspChipAccess& s, int wordAddress) {
    if (!ExtendedAddressBeforeEveryCodeByte(s)) {
        SelectBank(s, wordAddress);
        return;
    }
    if (s.Session().Device.CodeMemory >= 8192) SendExtendedAddress(s, wordAddress);
}

int WaitFieldOf(const IspChipAccess& s, int kind) {
    switch (kind) {
    case 1: return s.Session().Device.wtEEPROM;
    case 2: return s.Session().Device.wtErase;
    default: return s.Session().Device.wtFlash;
    }
}
// The classic waits: a poll and a pause, at most 51 times; EEPROM data polling with a pause
// after every read, at most 101 reads; otherwise the device's fixed wait. A chip still busy at
// the end is taken as done.
void ClassicWait(ChipHost& host, int kind, int address, int value) {
    IspChipAccess& s = IspOf(host);
    const std::int32_t polling = s.Session().Device.Polling;
    if (polling != 0) {
        for (int poll = 1;; ++poll) {
            const std::uint8_t answer = ByteOf(
                Exchange(s, {ByteOf(polling, 0), ByteOf(polling, 1), 0x00, 0x00}, FourthByteAnswer), 0);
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
bool WaitUntilReady(ChipHost& host, int kind, int address, int value) {
    IspChipAccess& s = IspOf(host);
    const std::int32_t pollingCode = s.Session().Device.Polling;
    const bool polling = pollingCode != 0;
    const bool dataPolling = !polling && kind == 1 && address >= 0 && value >= 0 && CanDataPoll(value);
    if (!polling && !dataPolling) {
        PauseFor(s, WaitFieldOf(s, kind));
        return !LineFailed(s);
    }
    s.Channel().Flush();
    Clock& clock = s.Session().Time();
    const int wait = WaitFieldOf(s, kind);
    const std::int64_t boundMicros = std::int64_t{ReadyBoundFactor} * (wait > 0 ? wait : 1) * 1000;
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        bool ready = false;
        if (polling) {
            const std::uint32_t answer = Exchange(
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

void QueueInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits) {
    IspOf(session).Channel().Queue(out, answerBits);
}

bool TakeAnswers(ProgrammingSession& session, std::vector<std::uint32_t>& answers) {
    return IspOf(session).Channel().TakeAnswers(answers);
}

std::uint32_t TakeAnswer(ProgrammingSession& session) { return TakeOne(IspOf(session)); }

std::uint32_t ExchangeInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits) {
    return Exchange(IspOf(session), out, answerBits);
}

void SelectCodeBank(ProgrammingSession& session, int wordAddress) { SelectBank(IspOf(session), wordAddress); }

std::uint64_t InstructionsSent(const ProgrammingSession& session) {
    const auto* bits = dynamic_cast<const BitBangIsp*>(&IspOf(session).Channel());
    return bits != nullptr ? bits->InstructionsSent() : 0;
}

namespace {

void SelectBank(IspChipAccess& s, int wordAddress) {
    // Parts up to 128 KiB reach every word with the 16-bit address; some do not know the
    // instruction at all.
    if (s.Session().Device.CodeMemory <= 2 * WordsPerBank) return;
    const int bank = wordAddress / WordsPerBank;
    if (bank == s.BankSent) return;
    SendExtendedAddress(s, wordAddress);
    if (!LineFailed(s)) s.BankSent = bank;
}

}  // namespace

void LeaveProgramming(ChipHost& host) {
    IspChipAccess& s = IspOf(host);
    // Only a close that happened here speaks for this command.
    const bool wasOpen = s.Channel().IsOpen();
    s.Channel().Leave();
    if (wasOpen && s.Channel().ResetMayBeHeld()) host.ResetMayBeHeld = true;
    s.Session().Time().SleepMs(ResetReleasePauseMs);
    // Restore rather than enable: a modal dialog that reached the chip keeps the main window
    // disabled behind it.
    host.ChipHeld(false);
    host.InProgMode = false;
    s.Policy = &ClassicTransferPolicy();
}

bool EnterProgramming(ChipHost& host) {
    IspChipAccess& s = IspOf(host);
    IspChannel& channel = s.Channel();
    if (host.StopRequested()) {
        // After a stop nothing more reaches the chip; a link still open is let go.
        if (host.InProgMode || channel.IsOpen()) LeaveProgramming(host);
        return false;
    }
    if (!host.InProgMode) host.ChipAboutToBeHeld();
    const TransferPolicy& policy = TransferPolicyFor(host.FastTransfers());
    IspEntry entry;
    entry.Device = &s.Session().Device;
    entry.ChipClockKHz = host.AtFactoryClockRate ? FactoryChipClockKHz : host.ChipClockKHz();
    entry.FastTransfers = &policy == &FastTransferPolicy();
    LeaveProgramming(host);
    for (int attempt = 0; attempt < host.ProgrammingModeAttempts(); ++attempt) {
        if (attempt > 0 && host.StopRequested()) break;
        host.ChipHeld(true);
        entry.Port = host.ComPortText();
        entry.Attempt = attempt;
        entry.Attempts = host.ProgrammingModeAttempts();
        if (channel.Enter(host, entry) == Outcome::Done) {
            s.Policy = &policy;
            s.BankSent = -1;
            host.InProgMode = true;
            host.LastLinkDiagnosis = {};
            return true;
        }
        if (!channel.IsOpen()) {
            // The programmer did not open: another attempt would meet the same.
            host.LastLinkDiagnosis = channel.Diagnosis();
            host.ChipHeld(false);
            return false;
        }
        const bool dead = channel.Failed();
        LeaveProgramming(host);
        // Another attempt cannot revive a programmer that has failed (an adapter pulled out).
        if (dead) break;
    }
    // Attempts cut short by a stop show nothing certain of the chip; a programmer that failed is
    // a fact all the same.
    LinkDiagnosis diagnosis = channel.Diagnosis();
    if (channel.Failed())
        diagnosis = {LinkTrouble::LineFailed, PortOpenFailure::None};
    else if (host.StopRequested())
        diagnosis = {};
    host.LastLinkDiagnosis = diagnosis;
    host.InProgMode = false;
    host.ChipHeld(false);
    return false;
}

bool CheckSignature(ChipHost& host, std::int32_t expected) {
    const std::int32_t readSignature = host.Session().Device.ReadSignature;
    if (readSignature == 0) return true;
    const std::optional<std::uint32_t> signature = ReadChipSignature(host, readSignature);
    return signature && *signature == static_cast<std::uint32_t>(expected);
}

bool EraseChip(ChipHost& host) { return EraseChipOutcome(host) == Outcome::Done; }

Outcome EraseChipOutcome(ChipHost& host) {
    IspChipAccess& s = IspOf(host);
    const std::int32_t erase = s.Session().Device.ChipErase;
    if (erase == 0) return Outcome::NotSupported;
    if (!EnterProgramming(host)) return EnterFailure(host);
    NoAnswerInstruction(s, ByteOf(erase, 0), ByteOf(erase, 1), 0x00, 0x00);
    const bool ready = WaitReady(host, 2, -1, -1);
    LeaveProgramming(host);
    return AfterWait(s, ready);
}

bool WaitReady(ChipHost& host, int kind, int address, int value) {
    IspChipAccess& s = IspOf(host);
    if (LineFailed(s)) return false;
    if (s.Policy->PollUntilReady) return WaitUntilReady(host, kind, address, value);
    ClassicWait(host, kind, address, value);
    return !LineFailed(s);
}

bool WriteLockBits(ChipHost& host, int level) { return WriteLockBitsOutcome(host, level) == Outcome::Done; }

Outcome WriteLockBitsOutcome(ChipHost& host, int level) {
    IspChipAccess& s = IspOf(host);
    const std::int32_t code = s.Session().Device.WriteLockBit;
    if (code == 0) return Outcome::NotSupported;
    // Only the three levels of the protect list have lock values; anything else locks nothing.
    if (level < 0 || level >= static_cast<int>(LockLevelValues.size())) return Outcome::NotSupported;
    if (!EnterProgramming(host)) return EnterFailure(host);
    const std::uint8_t lock = LockLevelValues[static_cast<std::size_t>(level)];
    if (code == LockStyleFourthByte) {
        NoAnswerInstruction(s, ByteOf(code, 0), ByteOf(code, 1), ByteOf(code, 2),
                            static_cast<std::uint8_t>(0xFC | lock));
    } else {
        NoAnswerInstruction(s, ByteOf(code, 0), static_cast<std::uint8_t>(ByteOf(code, 1) | (lock << 1)),
                            ByteOf(code, 2), ByteOf(code, 3));
    }
    const bool ready = WaitReady(host, 0, -1, -1);
    LeaveProgramming(host);
    return AfterWait(s, ready);
}

bool QueueReadCodeByte(ChipHost& host, int address) {
    IspChipAccess& s = IspOf(host);
    std::uint8_t opcode = ByteOf(s.Session().Device.ReadProgram, 0);
    if (opcode == 0) return false;
    const int word = address / 2;
    if (address % 2 != 0) opcode |= 0x08;  // odd byte: the high byte of the word
    ExtendedAddressFor(s, word);
    s.Channel().Queue({opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0xFF},
                      FourthByteAnswer);
    return true;
}

std::uint8_t ReadCodeByte(ChipHost& host, int address) {
    return QueueReadCodeByte(host, address) ? ByteOf(TakeOne(IspOf(host)), 0) : 0;
}

void WriteCodeByte(ChipHost& host, int address, std::uint8_t data) {
    IspChipAccess& s = IspOf(host);
    const TDeviceParams& device = s.Session().Device;
    std::uint8_t opcode = ByteOf(device.WriteProgram, 0);
    if (opcode == 0) return;
    if (address % 2 != 0) opcode |= 0x08;
    const bool pageMode = device.WriteProgramPage != 0 && device.CodePageSize != 0;
    // A page load addresses the word within the page buffer; the page itself is named when it
    // is committed (and by the extended address, which stays in the chip until then).
    const int inPage = pageMode ? (address & (device.CodePageSize - 1)) : address;
    const int word = inPage >> 1;
    ExtendedAddressFor(s, address >> 1);
    NoAnswerInstruction(s, opcode, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), data);
}

bool QueueReadDataByte(ChipHost& host, int address) {
    IspChipAccess& s = IspOf(host);
    const std::uint8_t opcode = ByteOf(s.Session().Device.ReadEEPROM, 0);
    if (opcode == 0) return false;
    s.Channel().Queue({opcode, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0xFF},
                      FourthByteAnswer);
    return true;
}

std::uint8_t ReadDataByte(ChipHost& host, int address) {
    return QueueReadDataByte(host, address) ? ByteOf(TakeOne(IspOf(host)), 0) : 0;
}

void WriteDataByte(ChipHost& host, int address, std::uint8_t data) {
    IspChipAccess& s = IspOf(host);
    const TDeviceParams& device = s.Session().Device;
    const bool pageMode = device.WriteEEPROMPage != 0 && device.DataPageSize != 0;
    // Byte-mode chips (the ATmega8, for one) have no Load EEPROM Page instruction: they are
    // sent their own Write EEPROM opcode, or their EEPROM would stay unwritten.
    const std::uint8_t opcode = pageMode ? ByteOf(device.LoadEEPROMPage, 0) : ByteOf(device.WriteEEPROM, 0);
    if (opcode == 0) return;
    const int target = pageMode ? (address & (device.DataPageSize - 1)) : address;
    NoAnswerInstruction(s, opcode, static_cast<std::uint8_t>(target >> 8), static_cast<std::uint8_t>(target), data);
}

std::uint8_t ReadFuse(ChipHost& host, int fuse) {
    IspChipAccess& s = IspOf(host);
    if (!ChannelCanReadFuse(s.Session(), fuse)) return 0xFF;
    const FuseForm& form = *s.Session().Device.FuseForms.Read[static_cast<std::size_t>(fuse)];
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return 0xFF;
    const std::uint32_t answer = Exchange(s, BytesOfWord(form.Instruction(0)), form.AnswerBits());
    if (entered) LeaveProgramming(host);
    return LineFailed(s) ? 0xFF : form.ValueOf(answer);
}

bool WriteFuse(ChipHost& host, std::uint8_t value, int fuse) {
    IspChipAccess& s = IspOf(host);
    if (!DeviceCanWriteFuse(s.Session().Device, fuse)) return false;
    const FuseForm& form = *s.Session().Device.FuseForms.Write[static_cast<std::size_t>(fuse)];
    // No fuse write may shut the serial programming interface out.
    const std::uint32_t word = form.Instruction(FuseValueWritten(s.Session(), value, fuse));
    const bool entered = !host.InProgMode;
    if (entered && !EnterProgramming(host)) return false;
    s.Channel().Queue(BytesOfWord(word), NoAnswer);
    if (entered) LeaveProgramming(host);
    return !LineFailed(s);
}

bool ChannelCanReadFuse(const ProgrammingSession& session, int fuse) {
    if (!DeviceCanReadFuse(session.Device, fuse)) return false;
    const std::uint32_t needed = session.Device.FuseForms.Read[static_cast<std::size_t>(fuse)]->AnswerBits();
    return (needed & ~IspOf(session).Channel().Traits().AnswerBits) == 0;
}
