// The board, its UART and the host's side of its port; the sketch's commands are in
// ArduinoIspSketchProgram.cpp.
#include "sim/ArduinoIspSketch.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Clock.h"

namespace {

// The sketch's serial port: 8 data bits, no parity, one stop bit.
constexpr int SketchFrameBits = 10;
// The receive buffer is a ring of 64 that holds 63; the send buffer's 63, the data register and
// the shift register hold about 64.
constexpr std::size_t ReceiveRoom = 63;
constexpr std::size_t SendRoomBytes = 64;
// How far the host's rate may be off the sketch's before the board's UART reads garbage.
constexpr double RateTolerance = 0.03;

std::int64_t ByteMicros(int frameBits, int baud) {
    return (static_cast<std::int64_t>(frameBits) * 1'000'000 + baud / 2) / baud;
}

int FrameBitsOf(const ByteStreamSettings& s) {
    return 1 + 8 + (s.Parity != StreamParity::None ? 1 : 0) + (s.StopBits == 2 ? 2 : 1);
}

}  // namespace

// The chip sees the sketch's time: its writes then take as long beside the sketch's own waits
// as they would, whenever the host looks.
class ArduinoIspSketch::BoardClock final : public Clock {
public:
    explicit BoardClock(const std::int64_t& sketchTime) : Time(sketchTime) {}
    void SleepMs(unsigned) override {}
    std::int64_t CalendarSeconds() override { return Time / 1'000'000; }
    std::int64_t NowMicroseconds() override { return Time; }

private:
    const std::int64_t& Time;
};

ArduinoIspSketch::ArduinoIspSketch(ChipDescription chip, Clock& clock, ArduinoBoardSetup setup)
    : ArduinoIspSketch(
          [this, &chip](Clock& sketchTime) -> LineBackend& {
              Chip = std::make_unique<VirtualTarget>(std::move(chip), sketchTime);
              return *Chip;
          },
          clock, setup) {}

ArduinoIspSketch::ArduinoIspSketch(const PinWiring& wiring, Clock& clock, ArduinoBoardSetup setup)
    : HostClock(clock), Board(setup), ChipClock(std::make_unique<BoardClock>(SketchTime)) {
    SketchTime = HostClock.NowMicroseconds();
    HostSendFreeAt = SketchTime;
    BoardSendFreeAt = SketchTime;
    // The chip is wired to the sketch's pins for as long as the board exists.
    Pins = &wiring(*ChipClock);
    Pins->Open("Arduino as ISP pins");
    // The board has been running since it was plugged in: its sketch has long started.
    ReceivesFrom = std::numeric_limits<std::int64_t>::min();
    if (Board.SketchLoaded) {
        Program.emplace(SketchMain(false));
        Program->Start();
    }
}

ArduinoIspSketch::~ArduinoIspSketch() {
    Program.reset();
    Pins->Close();
}

std::int64_t ArduinoIspSketch::Now() const { return HostClock.NowMicroseconds(); }

bool ArduinoIspSketch::FramesMatch() const {
    const double off = std::abs(static_cast<double>(HostSettings.Baud) - Board.SketchBaud) / Board.SketchBaud;
    return off <= RateTolerance && HostSettings.Parity == StreamParity::None;
}

std::int64_t ArduinoIspSketch::HostByteMicros() const {
    return ByteMicros(FrameBitsOf(HostSettings), HostSettings.Baud);
}

std::int64_t ArduinoIspSketch::BoardByteMicros() const { return ByteMicros(SketchFrameBits, Board.SketchBaud); }

// ---- The board and its scheduler.

void ArduinoIspSketch::ClearSketchState() {
    Pmode = false;
    SpiOn = false;
    ResetActiveHigh = false;
    Error = 0;
    Here = 0;
    PageSize = 0;
    EepromSize = 0;
    Buffer.fill(0);
}

void ArduinoIspSketch::ResetBoard(std::int64_t at) {
    ++Count.Resets;
    Program.reset();
    Waiting = Wait::Nothing;
    WaitingIn = nullptr;
    Ring.clear();
    // The UART stops: what it had not sent is lost.
    std::erase_if(ToHost, [at](const Arrival& a) { return a.At > at; });
    SendEnds.clear();
    BoardSendFreeAt = at;
    SketchTime = std::max(SketchTime, at);
    // Its pins let go of the chip.
    Pins->SetBreak(false);
    Pins->SetDtrRts(false, false);
    ClearSketchState();
    SetupStartsAt = Board.SketchLoaded && Powered ? at + Board.BootMicros : Never;
    // The sketch opens its serial port first thing.
    ReceivesFrom = SetupStartsAt;
}

void ArduinoIspSketch::Admit(const Arrival& arrival) {
    if (!Powered || !Board.SketchLoaded || arrival.At < ReceivesFrom) {
        ++Count.BytesIgnored;
        return;
    }
    if (Ring.size() >= ReceiveRoom) {
        ++Count.ReceiveOverruns;
        return;
    }
    Ring.push_back(arrival);
}

std::int64_t ArduinoIspSketch::NextSketchEvent() const {
    if (!Powered) return Never;
    if (!Program) return SetupStartsAt;
    switch (Waiting) {
    case Wait::Time:
        return WaitEnds;
    case Wait::Byte:
        // A sketch that has waited takes the byte as it comes.
        return Ring.empty() ? Never : std::max(SketchTime, Ring.front().At);
    case Wait::SendRoom:
        return SendEnds.empty() ? SketchTime : SendEnds.front();
    case Wait::Nothing:
    case Wait::Forever:
        break;
    }
    return Never;
}

std::int64_t ArduinoIspSketch::NextBoardEvent() const {
    const std::int64_t arrival = ToBoard.empty() ? Never : ToBoard.front().At;
    return std::min(arrival, NextSketchEvent());
}

void ArduinoIspSketch::RunBoardUntil(std::int64_t until) {
    for (;;) {
        const std::int64_t arrival = ToBoard.empty() ? Never : ToBoard.front().At;
        const std::int64_t sketch = NextSketchEvent();
        if (std::min(arrival, sketch) > until) return;
        // A byte that comes as the sketch looks for one is there for it.
        if (arrival <= sketch) {
            Admit(ToBoard.front());
            ToBoard.pop_front();
            continue;
        }
        SketchTime = std::max(SketchTime, sketch);
        if (!Program) {
            // The boot loader is done: the sketch starts.
            Program.emplace(SketchMain(true));
            Program->Start();
            continue;
        }
        const std::coroutine_handle<> routine = WaitingIn;
        Waiting = Wait::Nothing;
        WaitingIn = nullptr;
        routine.resume();
    }
}

void ArduinoIspSketch::PassTime(std::int64_t until) {
    RunBoardUntil(until);
    const std::int64_t now = Now();
    if (until <= now) return;
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&HostClock))
        virtualClock->Advance(until - now);
    else
        HostClock.SleepMs(static_cast<unsigned>((until - now + 999) / 1000));
}

// ---- What the sketch waits on.

void ArduinoIspSketch::ByteAwait::await_suspend(std::coroutine_handle<> sketch) {
    Board.Waiting = Wait::Byte;
    Board.WaitingIn = sketch;
}

std::uint8_t ArduinoIspSketch::ByteAwait::await_resume() {
    const std::uint8_t byte = Board.Ring.front().Byte;
    Board.Ring.pop_front();
    return byte;
}

ArduinoIspSketch::TimeAwait ArduinoIspSketch::Delay(std::int64_t micros) { return {*this, micros}; }

void ArduinoIspSketch::TimeAwait::await_suspend(std::coroutine_handle<> sketch) {
    Board.Waiting = Wait::Time;
    Board.WaitEnds = Board.SketchTime + Micros;
    Board.WaitingIn = sketch;
}

bool ArduinoIspSketch::SendRoom() {
    while (!SendEnds.empty() && SendEnds.front() <= SketchTime) SendEnds.pop_front();
    return SendEnds.size() < SendRoomBytes;
}

void ArduinoIspSketch::Transmit(std::uint8_t byte) {
    const std::int64_t start = std::max(SketchTime, BoardSendFreeAt);
    const std::int64_t took = BoardByteMicros();
    BoardSendFreeAt = start + took;
    SendEnds.push_back(BoardSendFreeAt);
    Count.UartToHostMicros += took;
    // A host at another rate reads a framing error, which a raw tty gives as a 0 byte.
    if (PortOpen) ToHost.push_back({BoardSendFreeAt, FramesMatch() ? byte : std::uint8_t{0}});
}

bool ArduinoIspSketch::PrintAwait::await_ready() { return Board.SendRoom(); }

void ArduinoIspSketch::PrintAwait::await_suspend(std::coroutine_handle<> sketch) {
    Board.Waiting = Wait::SendRoom;
    Board.WaitingIn = sketch;
}

void ArduinoIspSketch::PrintAwait::await_resume() {
    Board.SendRoom();
    Board.Transmit(Byte);
}

void ArduinoIspSketch::HangAwait::await_suspend(std::coroutine_handle<> sketch) {
    ++Board.Count.Hangs;
    Board.Waiting = Wait::Forever;
    Board.WaitingIn = sketch;
}

// ---- The host's side of the port.

void ArduinoIspSketch::Unplug() {
    RunBoardUntil(Now());
    Powered = false;
    PortFailed = true;
    Program.reset();
    Waiting = Wait::Nothing;
    WaitingIn = nullptr;
    Ring.clear();
    ToBoard.clear();
    ToHost.clear();
    SendEnds.clear();
    Pins->SetBreak(false);
    Pins->SetDtrRts(false, false);
    ClearSketchState();
}

void ArduinoIspSketch::PressReset() {
    const std::int64_t now = Now();
    RunBoardUntil(now);
    if (Powered) ResetBoard(now);
}

bool ArduinoIspSketch::Open(const std::string&, const ByteStreamSettings& settings) {
    OpenFailure = PortOpenFailure::InUse;
    if (PortOpen) return false;
    OpenFailure = Powered ? Refusal : PortOpenFailure::NoSuchPort;
    if (OpenFailure != PortOpenFailure::None) return false;
    if (settings.Baud <= 0 || (settings.StopBits != 1 && settings.StopBits != 2)) {
        OpenFailure = PortOpenFailure::SettingsRefused;
        return false;
    }
    RunBoardUntil(Now());
    HostSettings = settings;
    PortOpen = true;
    PortFailed = false;
    ToHost.clear();
    HostSendFreeAt = std::max(HostSendFreeAt, Now());
    // Opening a tty turns DTR and RTS on.
    SetDtr(true);
    return true;
}

void ArduinoIspSketch::Close() {
    if (!PortOpen) return;
    RunBoardUntil(Now());
    PortOpen = false;
    // The hang-up on close turns DTR off, which resets no board; what was written still goes out.
    Dtr = false;
    ToHost.clear();
}

bool ArduinoIspSketch::Reconfigure(const ByteStreamSettings& settings) {
    if (!PortOpen || PortFailed || !Drain()) return false;
    HostSettings = settings;
    return true;
}

bool ArduinoIspSketch::Write(const std::uint8_t* data, int count) {
    if (!PortOpen || PortFailed) return false;
    RunBoardUntil(Now());
    const std::int64_t took = HostByteMicros();
    for (int i = 0; i < count; ++i) {
        if (BytesBeforeUnplug) {
            if (*BytesBeforeUnplug == 0) {
                Unplug();
                return false;
            }
            --*BytesBeforeUnplug;
        }
        const std::int64_t start = std::max(Now(), HostSendFreeAt);
        HostSendFreeAt = start + took;
        Count.UartToBoardMicros += took;
        ToBoard.push_back({HostSendFreeAt, FramesMatch() ? data[i] : std::uint8_t{0}});
    }
    return true;
}

void ArduinoIspSketch::TakeArrived(std::uint8_t* out, int count, int& got, std::int64_t upTo) {
    while (got < count && !ToHost.empty() && ToHost.front().At <= upTo) {
        out[got++] = ToHost.front().Byte;
        ToHost.pop_front();
    }
}

int ArduinoIspSketch::Read(std::uint8_t* out, int count, int timeoutMs) {
    if (!PortOpen || PortFailed) return -1;
    const std::int64_t deadline = Now() + static_cast<std::int64_t>(timeoutMs) * 1000;
    int got = 0;
    for (;;) {
        const std::int64_t now = Now();
        RunBoardUntil(now);
        TakeArrived(out, count, got, now);
        if (got == count) return got;
        const std::int64_t host = ToHost.empty() ? Never : ToHost.front().At;
        const std::int64_t next = std::max(std::min(host, NextBoardEvent()), now + 1);
        if (next > deadline) {
            PassTime(deadline);
            TakeArrived(out, count, got, deadline);
            return got;
        }
        PassTime(next);
    }
}

bool ArduinoIspSketch::Drain() {
    if (!PortOpen || PortFailed) return false;
    PassTime(HostSendFreeAt);
    return true;
}

bool ArduinoIspSketch::DiscardInput() {
    if (!PortOpen || PortFailed) return false;
    const std::int64_t now = Now();
    RunBoardUntil(now);
    std::erase_if(ToHost, [now](const Arrival& a) { return a.At <= now; });
    return true;
}

bool ArduinoIspSketch::SendBreak(int durationMicros) {
    if (!Drain() || durationMicros <= 0) return false;
    // The board's UART reads a break as a 0 byte with a framing error.
    const std::int64_t end = Now() + durationMicros;
    ToBoard.push_back({end, 0x00});
    HostSendFreeAt = end;
    PassTime(end);
    return true;
}

bool ArduinoIspSketch::SetDtr(bool on) {
    if (!PortOpen || PortFailed) return false;
    const std::int64_t now = Now();
    RunBoardUntil(now);
    if (on && !Dtr && Board.AutoReset) ResetBoard(now);
    Dtr = on;
    return true;
}

bool ArduinoIspSketch::SetRts(bool) { return PortOpen && !PortFailed; }
