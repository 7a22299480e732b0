#include "isp/BitBangIsp.h"

#include <bit>

#include "line/SerialLine.h"
#include "platform/Clock.h"

namespace {

// After RESET is asserted the chip's serial programming interface takes no bit for this long.
constexpr unsigned EnableDelayMs = 20;
// Programming Enable is sent again until the echo comes or this much time has passed: a bound by
// time, so that a fast line is as patient with a chip as a slow one.
constexpr std::int64_t ProgramEnableMicros = 2'000'000;
// After an SCK resync pulse, which needs no wait of the chip: keeps the retries bounded by the
// time above alone, whatever a line operation costs.
constexpr unsigned SckResyncPauseMs = 1;

std::uint8_t ByteOf(std::uint32_t value, int k) { return static_cast<std::uint8_t>(value >> (8 * k)); }

std::uint32_t Word(const InstructionBytes& out) {
    return (std::uint32_t{out[0]} << 24) | (std::uint32_t{out[1]} << 16) | (std::uint32_t{out[2]} << 8) | out[3];
}

}  // namespace

BitBangIsp::BitBangIsp(TSerialLine& line, Clock* clock) : TheLine(line), SessionClock(clock) {}

Clock& BitBangIsp::Time() const { return SessionClock != nullptr ? *SessionClock : ProgramClock(); }

IspChannelTraits BitBangIsp::Traits() const {
    IspChannelTraits traits;
    traits.AnswerBits = 0xFFFFFFFF;
    traits.LineDiagnosis = true;
    traits.Batches = TheLine.Batches();
    return traits;
}

bool BitBangIsp::IsOpen() const { return TheLine.IsOpen(); }
bool BitBangIsp::ResetMayBeHeld() const { return TheLine.ResetMayBeHeld(); }
bool BitBangIsp::Failed() const { return TheLine.Failed(); }

Outcome BitBangIsp::Enter(ChipHost& host, const IspEntry& entry) {
    if (entry.Attempt == 0) EnableAnswers.Clear();
    TheLine.ChipClockKHz = entry.ChipClockKHz;
    if (!OpenLink(TheLine, entry.Port)) {
        LastDiagnosis = DiagnoseOpenLinkFailure(TheLine);
        return OutcomeOf(LastDiagnosis);
    }
    Strategy = TransferPolicyFor(entry.FastTransfers).Bits;
    LinkOpenedWithLinesLow();
    // Only now are SCK and MOSI known to be low: the pulse puts right whatever they did while
    // the port (or an adapter's bit-bang mode) came up.
    PulseReset();
    if (SendProgramEnable(host, *entry.Device)) {
        LastDiagnosis = {};
        return Outcome::Done;
    }
    // Attempts cut short by a stop show nothing certain of the chip (one out of step answers a
    // later send); a line that failed is a fact all the same.
    const LinkTrouble trouble = Failed()                ? LinkTrouble::LineFailed
                                : host.StopRequested() ? LinkTrouble::None
                                                       : EnableAnswers.Verdict();
    LastDiagnosis = {trouble, PortOpenFailure::None};
    if (Failed()) return Outcome::LineFailed;
    return host.StopRequested() ? Outcome::Stopped : Outcome::NoEcho;
}

void BitBangIsp::Leave() {
    CloseLink(TheLine);
    Strategy = BitStrategy::FourOperations;
}

void BitBangIsp::Pause(unsigned milliseconds) {
    // A pause starts once what it waits for has gone out: a batching line may still hold it.
    TheLine.Flush();
    Time().SleepMs(milliseconds);
}

void BitBangIsp::Flush() { TheLine.Flush(); }

// A positive RESET pulse, SCK and MOSI being low, then the chip's enable delay: whatever SCK did
// before (a stray edge while the port came up, a frame out of step), the chip's serial
// interface starts again in step with the clock.
void BitBangIsp::PulseReset() {
    TheLine.SetBreak(false);
    TheLine.SetBreak(true);
    Pause(EnableDelayMs);
}

// A positive SCK pulse: the chip's frame moves on by one bit, so that successive retries try
// every bit offset in turn. The parts whose data sheets ask for this resync instead of a
// RESET pulse say so in Device.ini (ResyncBySck).
void BitBangIsp::PulseSck() {
    TheLine.SetRts(true);
    TheLine.SetRts(false);
    Pause(SckResyncPauseMs);
}

void BitBangIsp::ResyncAfterMissingEcho(const TDeviceParams& device) {
    if (device.ResyncBySck != 0)
        PulseSck();
    else {
        // The last instruction may have left MOSI high.
        TheLine.SetDtrRts(false, false);
        LinkOpenedWithLinesLow();
        PulseReset();
    }
}

bool BitBangIsp::SendProgramEnable(ChipHost& host, const TDeviceParams& device) {
    const auto code = static_cast<std::uint32_t>(device.ProgramEnable);
    const InstructionBytes enable{ByteOf(code, 0), ByteOf(code, 1), ByteOf(code, 2), ByteOf(code, 3)};
    Clock& clock = Time();
    const std::int64_t start = clock.NowMicroseconds();
    for (;;) {
        const std::uint32_t answer = Exchange(enable, ThirdByteAnswer);
        if (Failed()) return false;
        EnableAnswers.Note(ByteOf(answer, 1));
        // In step, the chip echoes the second byte while the third goes out.
        if (ByteOf(answer, 1) == enable[1]) return true;
        host.ReceiveStopRequest();
        if (host.StopRequested() || clock.NowMicroseconds() - start >= ProgramEnableMicros) return false;
        ResyncAfterMissingEcho(device);
        if (Failed()) return false;
    }
}

std::uint32_t BitBangIsp::Exchange(const InstructionBytes& out, std::uint32_t answerBits) {
    Queue(out, answerBits);
    if (answerBits == NoAnswer) return 0;
    if (!TakeAnswers(Taken) || Taken.size() != 1) return 0;
    return Taken.front();
}

// The classic bit: MOSI, SCK up, CTS read, SCK down, through TransferByte.
void BitBangIsp::ShiftFourOperationsPerBit(const InstructionBytes& out, std::uint32_t answerBits) {
    Pending.Mosi.reset();
    std::uint32_t in = 0;
    for (std::uint8_t byte : out) {
        in = (in << 8) | TransferByte(TheLine, byte);
        if (TheLine.Failed()) return;
    }
    if (answerBits != NoAnswer) Pending.ReadyAnswers.push_back(in & answerBits);
}

// The fast bit. The chip takes MOSI at the rising edge and shifts MISO out after the falling
// one (SPI mode 0), so MOSI must stand before SCK rises and MISO is sampled while SCK is high;
// changing MOSI together with the falling edge keeps both. The falling edge of the last bit
// sets MOSI to this instruction's first bit: runs of reads or loads start alike, and the next
// instruction then needs no extra operation.
void BitBangIsp::ShiftTwoOperationsPerBit(const InstructionBytes& out, std::uint32_t answerBits) {
    const std::uint32_t word = Word(out);
    const bool first = (word >> 31) != 0;
    if (Pending.Mosi != first) TheLine.SetDtrRts(first, false);
    for (int bit = 31; bit >= 0; --bit) {
        TheLine.SetRts(true);
        if (((answerBits >> bit) & 1) != 0) TheLine.QueueCtsSample();
        const bool next = bit > 0 ? ((word >> (bit - 1)) & 1) != 0 : first;
        TheLine.SetDtrRts(next, false);
    }
    if (TheLine.Failed()) {
        Pending.Mosi.reset();
        return;
    }
    Pending.Mosi = first;
    if (answerBits != NoAnswer) Pending.PendingAnswerBits.push_back(answerBits);
}

void BitBangIsp::Queue(const InstructionBytes& out, std::uint32_t answerBits) {
    if (TheLine.Failed()) return;
    ++Pending.Sent;
    if (Strategy == BitStrategy::TwoOperations)
        ShiftTwoOperationsPerBit(out, answerBits);
    else
        ShiftFourOperationsPerBit(out, answerBits);
}

bool BitBangIsp::TakeAnswers(std::vector<std::uint32_t>& answers) {
    answers.clear();
    answers.swap(Pending.ReadyAnswers);
    bool complete = true;
    if (!Pending.PendingAnswerBits.empty()) {
        TheLine.TakeSamples(Pending.Samples);
        std::size_t expected = 0;
        for (std::uint32_t bits : Pending.PendingAnswerBits) expected += static_cast<std::size_t>(std::popcount(bits));
        complete = Pending.Samples.size() == expected;
        std::size_t next = 0;
        for (std::uint32_t bits : Pending.PendingAnswerBits) {
            std::uint32_t answer = 0;
            for (int bit = 31; complete && bit >= 0; --bit) {
                if (((bits >> bit) & 1) != 0 && Pending.Samples[next++]) answer |= 1u << bit;
            }
            answers.push_back(answer);
        }
        Pending.PendingAnswerBits.clear();
    }
    if (!complete || TheLine.Failed()) {
        answers.clear();
        return false;
    }
    return true;
}

// To be called when MOSI and SCK have just been set low outside the queue (the link opened, a
// resync of the chip): what was kept from before is dropped, and the fast strategy knows where
// MOSI stands.
void BitBangIsp::LinkOpenedWithLinesLow() {
    Pending.ReadyAnswers.clear();
    Pending.PendingAnswerBits.clear();
    Pending.Mosi = false;
}
