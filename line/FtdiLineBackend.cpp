#include "line/FtdiLineBackend.h"

#include "line/FtdiAdapters.h"
#include "platform/Clock.h"

namespace {

// A timed transfer doubles in length until it lasts this long: long against the USB's frames
// of 1 ms, whose jitter would otherwise be a large part of the time measured.
constexpr std::int64_t MinTimedMicros = 20'000;
constexpr std::size_t FirstTimedBytes = 128;
// At the adapter's first open: the rate at the safe value, at the value derived from it, and
// once more scaled down.
constexpr int PinRateTimings = 3;

// An asserted line is a low pin.
std::uint8_t WithLine(std::uint8_t pins, std::uint8_t pin, bool asserted) {
    return static_cast<std::uint8_t>(asserted ? pins & ~pin : pins | pin);
}

FtdiOpenFailure FailureOf(FtdiOpenStatus status) {
    switch (status) {
    case FtdiOpenStatus::Opened: return FtdiOpenFailure::None;
    case FtdiOpenStatus::Gone: return FtdiOpenFailure::NotFound;
    case FtdiOpenStatus::NotPermitted: return FtdiOpenFailure::NotPermitted;
    case FtdiOpenStatus::Busy: return FtdiOpenFailure::Busy;
    case FtdiOpenStatus::Failed: break;
    }
    return FtdiOpenFailure::UsbError;
}

}  // namespace

bool FtdiLineBackend::Open(const std::string& portName) {
    Close();
    OpenFailure = FtdiOpenFailure::None;
    std::vector<FtdiUsbDevice> devices;
    if (!Calls->FindAll(devices)) {
        OpenFailure = FtdiOpenFailure::UsbError;
        return false;
    }
    const FtdiAdapter* chosen = nullptr;
    const std::vector<FtdiAdapter> adapters = FtdiAdapters(devices);
    for (const FtdiAdapter& adapter : adapters)
        if (adapter.IsNamed(portName)) chosen = &adapter;
    if (chosen == nullptr) {
        OpenFailure = FtdiOpenFailure::NotFound;
        return false;
    }
    const FtdiOpenStatus status = Calls->Open(chosen->Device, chosen->Channel);
    if (status != FtdiOpenStatus::Opened) {
        OpenFailure = FailureOf(status);
        return false;
    }
    Opened = true;
    OpenedDevice = chosen->Device;
    ChipType = FtdiChipTypeOf(chosen->Device);
    AdapterName = chosen->Name;
    ResetLeftHeld = false;
    Broken = false;
    Written = 0;
    Queue.clear();
    Pending.clear();
    Pins = OpenState;

    if (Calls->SetLatencyTimer(LatencyTimerMs) != 0) return FailOpen(FtdiOpenFailure::UsbError);
    // Every pin an input first: the byte written then only sets the output latch, so that the
    // outputs come up in the open state instead of whatever the latch held.
    // Only chips with synchronous bit-bang are listed: a mode request that fails is the USB's.
    if (Calls->SetBitMode(0, FtdiBitModeSyncBitBang) != 0) return FailOpen(FtdiOpenFailure::UsbError);
    // After the mode: libftdi scales the rate for bit-bang only once the mode is on. An adapter
    // timed before gets its value for this chip clock now; one not timed yet the safe value.
    const std::optional<FtdiTimedRate> timed = ProgramFtdiTimedRates().Recall(AdapterName);
    const int first = timed ? BitBangBaudFor(ChipType, ChipClockKHz, *timed) : SafeBitBangBaud(ChipType, ChipClockKHz);
    if (!SetBitBangBaud(first) || Calls->PurgeBuffers() != 0) return FailOpen(FtdiOpenFailure::UsbError);
    Queue.push_back(OpenState);
    // A chip that took the mode request but does not bit-bang gives nothing back.
    if (!Send())
        return FailOpen(LastExchange == ExchangeEnd::NotAnswered ? FtdiOpenFailure::NoBitBang : FtdiOpenFailure::UsbError);
    if (Calls->SetBitMode(OutputPins, FtdiBitModeSyncBitBang) != 0) return FailOpen(FtdiOpenFailure::UsbError);
    DrivesPins = true;
    // Once more with the outputs on: a chip that did not keep its latch across the mode change
    // has its pins put right with the first flush (the purge that follows every open), which
    // cuts such a glitch short though it cannot prevent it; the RESET pulse that programming
    // mode begins with undoes what the glitch did to the chip.
    Queue.push_back(OpenState);
    if (timed) {
        Rate = {ChipClockKHz, Baud, PinRateAt(ChipType, Baud, *timed), timed->Baud};
        return true;
    }
    if (!TimePinRate()) return FailOpen(FtdiOpenFailure::UsbError);
    return true;
}

bool FtdiLineBackend::SetBitBangBaud(int baud) {
    for (int value = baud; value != 0; value = NextSlowerBitBangValue(ChipType, value)) {
        const int result = Calls->SetBaudRate(value);
        if (result != FtdiBaudRateRefused) {
            if (result == 0) Baud = value;
            return result == 0;
        }
        // Refused by a library whose arithmetic differs from the chip type's as known here: the
        // chip keeps its rate, and a slower value is never too fast.
    }
    return false;
}

bool FtdiLineBackend::TimePinRate() {
    const int safe = Baud;  // set with the mode
    for (int timed = 0; timed < PinRateTimings; ++timed) {
        const std::optional<std::int64_t> measured = MeasurePinRate();
        if (!measured) return false;
        if (!PlausiblePinRate(Baud, *measured)) break;
        const FtdiTimedRate found{Baud, *measured};
        const int next = BitBangBaudFor(ChipType, ChipClockKHz, found);
        // Within a twentieth of the rate aimed at: the measurement's own error, which the
        // margin below the limit covers.
        const bool fits = *measured * 20 <= TargetPinRate(ChipClockKHz) * 21;
        // The first timing, at the safe value, is there to find a faster one; a later one is a
        // check that the rate follows the chip's divisor as the value derived expects.
        if (fits && (timed > 0 || next <= Baud)) {
            ProgramFtdiTimedRates().Remember(AdapterName, found);
            Rate = {ChipClockKHz, Baud, *measured, Baud};
            return true;
        }
        if (timed + 1 == PinRateTimings) break;
        if (!SetBitBangBaud(next)) return false;
    }
    // A timing that makes no sense, or a rate that would not come down: the value that is safe
    // whichever reading of the rule the adapter follows. Nothing is learned, so the next open
    // times again.
    if (Baud != safe && !SetBitBangBaud(safe)) return false;
    Rate = {ChipClockKHz, Baud, 0, 0};
    return true;
}

// Transfers of pin states that change no pin, each twice as long as the last; the fixed cost of
// a transfer (the USB round trip, the latency timer) drops out of the difference of the last
// two.
std::optional<std::int64_t> FtdiLineBackend::MeasurePinRate() {
    Clock& clock = ProgramClock();
    std::int64_t shorterTook = -1;
    for (std::size_t size = FirstTimedBytes;; size *= 2) {
        Queue.resize(size, Pins);
        const std::int64_t start = clock.NowMicroseconds();
        if (Exchange() != ExchangeEnd::Done) {
            Fail();
            return std::nullopt;
        }
        const std::int64_t took = clock.NowMicroseconds() - start;
        if (shorterTook >= 0 && (took >= MinTimedMicros || size >= QueueCapacity)) {
            const std::int64_t extra = took - shorterTook;
            return extra > 0 ? static_cast<std::int64_t>(size / 2) * 1'000'000 / extra : 0;
        }
        shorterTook = took;
    }
}

bool FtdiLineBackend::FailOpen(FtdiOpenFailure failure) {
    Close();
    OpenFailure = failure;
    return false;
}

void FtdiLineBackend::Close() {
    if (!Opened) return;
    // Reset ends when either gets through: the pins with TXD high, or the UART, where TXD idles
    // high. Each is checked and tried once more, as one USB call failing is no sign that the
    // next will.
    // Before its outputs are on the adapter drives nothing, and a chip that stayed a UART would
    // send the release as a character: low pulses on TXD.
    const bool released = !DrivesPins || SendRelease() || SendRelease();
    const bool uart = LeaveBitBang() || LeaveBitBang();
    // An adapter gone from the bus has no power to hold anything.
    ResetLeftHeld = !released && !uart && StillOnTheBus();
    Calls->Close();
    Opened = false;
    DrivesPins = false;
    Broken = false;
    Queue.clear();
    Pending.clear();
}

// Whatever is still queued, with the release of reset after it, in one transfer whose write is
// all that counts: the read-back of a line that is being closed answers nothing.
bool FtdiLineBackend::SendRelease() {
    // Whatever an earlier failed transfer left in the chip would only stall this one.
    if (Broken) Calls->PurgeBuffers();
    Pins = WithLine(Pins, TxdPin, false);
    Queue.push_back(Pins);
    const ExchangeEnd end = Exchange();
    if (end != ExchangeEnd::Done) Fail();
    return end != ExchangeEnd::NotWritten;
}

bool FtdiLineBackend::LeaveBitBang() { return Calls->SetBitMode(0, FtdiBitModeReset) == 0; }

bool FtdiLineBackend::StillOnTheBus() {
    std::vector<FtdiUsbDevice> devices;
    if (!Calls->FindAll(devices)) return true;  // cannot tell: say the worse
    for (const FtdiUsbDevice& device : devices)
        if (device.Bus == OpenedDevice.Bus && device.PortPath == OpenedDevice.PortPath) return true;
    return false;
}

bool FtdiLineBackend::Purge() {
    if (!Opened || Broken) return false;
    return Flush() && Calls->PurgeBuffers() == 0;
}

bool FtdiLineBackend::SetDtr(bool on) { return Change(WithLine(Pins, DtrPin, on)); }
bool FtdiLineBackend::SetRts(bool on) { return Change(WithLine(Pins, RtsPin, on)); }
bool FtdiLineBackend::SetBreak(bool on) { return Change(WithLine(Pins, TxdPin, on)); }

bool FtdiLineBackend::SetDtrRts(bool dtr, bool rts) {
    const std::uint8_t pins = WithLine(WithLine(Pins, DtrPin, dtr), RtsPin, rts);
    const bool sckRises = rts && (Pins & RtsPin) != 0;
    // One byte changes its pins at once, but MOSI must be steady before SCK rises: then DTR
    // goes first, as the line operations promise.
    if (sckRises && ((pins ^ Pins) & DtrPin) != 0) return SetDtr(dtr) && SetRts(rts);
    return Change(pins);
}

bool FtdiLineBackend::GetCts(bool& asserted) {
    asserted = false;
    if (!Opened || Broken) return false;
    const std::uint64_t index = NextByteIndex();
    // The pins once more, so that the chip samples them as they stand now.
    Queue.push_back(Pins);
    if (!Send()) return false;
    asserted = (ReadBack[index - (Written - ReadBack.size())] & CtsPin) == 0;
    return true;
}

bool FtdiLineBackend::QueueCtsSample(std::vector<bool>& sink) {
    if (!Opened || Broken) return false;
    Pending.push_back({&sink, NextByteIndex()});
    return true;
}

bool FtdiLineBackend::Flush() {
    if (!Opened) return false;
    if (Broken) {
        Send();
        return false;
    }
    // A sample asked for after the last change needs one more byte to come back with.
    if (!Pending.empty() && Pending.back().ByteIndex == NextByteIndex()) Queue.push_back(Pins);
    return Send();
}

bool FtdiLineBackend::Change(std::uint8_t pins) {
    if (!Opened) return false;
    // A line that is already in the state asked for costs no byte; every change is a byte of
    // its own, which keeps each SCK phase at least one bit-bang clock long.
    if (pins != Pins) {
        Pins = pins;
        Queue.push_back(pins);
        if (Queue.size() >= QueueCapacity) Send();
    }
    return !Broken;
}

bool FtdiLineBackend::Send() {
    if (Queue.empty()) return !Broken;
    if (Broken) {
        // Whatever the failed transfer left in the chip is not this transfer's read-back.
        Calls->PurgeBuffers();
        Exchange();
        return false;
    }
    if (Exchange() != ExchangeEnd::Done) return Fail();
    while (!Pending.empty() && Pending.front().ByteIndex < Written) {
        const std::uint64_t index = Pending.front().ByteIndex - (Written - ReadBack.size());
        Pending.front().Sink->push_back((ReadBack[index] & CtsPin) == 0);
        Pending.pop_front();
    }
    return true;
}

// The queue out and as many samples back, the read submitted first: the chip samples as it
// writes and stops writing once its buffer towards the host is full, so a write longer than
// that buffer would never finish with the read started only after it.
FtdiLineBackend::ExchangeEnd FtdiLineBackend::Exchange() {
    const int count = static_cast<int>(Queue.size());
    ReadBack.resize(Queue.size());
    LastExchange = ExchangeEnd::NotWritten;
    if (Calls->SubmitRead(ReadBack.data(), count)) {
        if (!Calls->SubmitWrite(Queue.data(), count)) {
            Calls->CancelRead();
        } else if (Calls->WaitWrite() != count) {
            Calls->CancelRead();
        } else {
            LastExchange = Calls->WaitRead() == count ? ExchangeEnd::Done : ExchangeEnd::NotAnswered;
        }
    }
    Written += Queue.size();
    Queue.clear();
    return LastExchange;
}

bool FtdiLineBackend::Fail() {
    Broken = true;
    Pending.clear();
    return false;
}

PortOpenFailure FtdiLineBackend::LastOpenFailure() const {
    switch (OpenFailure) {
    case FtdiOpenFailure::None: return PortOpenFailure::None;
    case FtdiOpenFailure::NotFound: return PortOpenFailure::NoSuchPort;
    case FtdiOpenFailure::NotPermitted: return PortOpenFailure::PermissionDenied;
    case FtdiOpenFailure::Busy: return PortOpenFailure::InUse;
    case FtdiOpenFailure::NoBitBang:
    case FtdiOpenFailure::UsbError: return PortOpenFailure::Other;
    }
    return PortOpenFailure::Other;
}
