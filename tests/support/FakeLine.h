#pragma once
// A scripted line backend for tests: records every line operation in order, and behaves as a
// small SPI slave (mode 0, most significant bit first) that answers four-byte instructions.
// It can refuse to open, fail after a number of operations, and let virtual time pass per
// operation so deadlines are reached as on a slow line.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "line/LineBackend.h"
#include "platform/Clock.h"

using Instruction = std::array<std::uint8_t, 4>;

struct LineEvent {
    enum Kind { Open, Close, Purge, Dtr, Rts, Break, Cts };
    Kind What;
    bool Value;  // the level set, or the CTS level read
    bool Ok;     // false when the operation was made to fail
    std::int64_t Micros;  // virtual time when it happened
};

class FakeLine final : public LineBackend {
public:
    // Script.
    bool RefuseOpen = false;
    // Line operations (purge, DTR, RTS, break, CTS) that succeed before every later one fails;
    // -1 never fails.
    long FailAfterOps = -1;
    // CTS stuck at a level, whatever the slave would present.
    std::optional<bool> StuckCts;
    // The programming-enable instruction (0xAC 0x53 ..) is echoed from this send on (1 is the
    // first send since the fake was made); 0 never echoes.
    int EchoFromSend = 1;
    // The byte presented while the fourth byte goes out, given the first three.
    std::function<std::uint8_t(const Instruction&)> Answer;
    // Virtual time that passes with each line operation.
    VirtualClock* Time = nullptr;
    std::int64_t MicrosPerOp = 0;

    // Record.
    std::vector<LineEvent> Events;
    std::vector<Instruction> Instructions;
    std::vector<std::int64_t> InstructionEndMicros;  // virtual time at each instruction's end
    std::vector<std::string> OpenedNames;
    int ProgramEnableSends = 0;
    long Ops = 0;

    bool Open(const std::string& portName) override;
    void Close() override;
    bool Purge() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;
    bool GetCts(bool& asserted) override;

    // True when, after the first operation made to fail, nothing reached the line but one
    // attempt to end the break (the release of reset) and the close.
    bool OnlyResetReleaseAfterFailure() const;

    // The instructions recorded, without the programming-enable ones.
    std::vector<Instruction> Commands() const;
    // Events of a kind, in order.
    std::vector<LineEvent> EventsOf(LineEvent::Kind kind) const;
    bool IsOpen() const { return OpenNow; }

private:
    bool Operation(LineEvent::Kind kind, bool value);
    void ResetShift();
    std::int64_t Now() const { return Time != nullptr ? Time->NowMicroseconds() : 0; }
    std::uint8_t Present(int byteIndex) const;

    bool OpenNow = false;
    bool DtrNow = false;
    bool RtsNow = false;
    int BitIndex = 0;
    int ByteIndex = 0;
    std::uint8_t Shift = 0;
    std::uint8_t Presented = 0;
    Instruction Current{};
};
