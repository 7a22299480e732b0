#include "tests/support/FakeLine.h"

bool FakeLine::Open(const std::string& portName) {
    OpenedNames.push_back(portName);
    Events.push_back({LineEvent::Open, !RefuseOpen, !RefuseOpen, Now()});
    if (RefuseOpen) return false;
    OpenNow = true;
    ResetShift();
    return true;
}

void FakeLine::Close() {
    Events.push_back({LineEvent::Close, false, true, Now()});
    OpenNow = false;
}

bool FakeLine::Operation(LineEvent::Kind kind, bool value) {
    ++Ops;
    if (Time != nullptr) Time->Advance(MicrosPerOp);
    const bool ok = OpenNow && (FailAfterOps < 0 || Ops <= FailAfterOps);
    Events.push_back({kind, value, ok, Now()});
    return ok;
}

void FakeLine::ResetShift() {
    BitIndex = 0;
    ByteIndex = 0;
    Shift = 0;
    Current = {};
}

std::uint8_t FakeLine::Present(int byteIndex) const {
    if (byteIndex == 2 && Current[0] == 0xAC && Current[1] == 0x53 && EchoFromSend > 0 &&
        ProgramEnableSends >= EchoFromSend)
        return Current[1];
    if (byteIndex == 3 && Answer) return Answer(Current);
    return 0x00;
}

bool FakeLine::Purge() { return Operation(LineEvent::Purge, true); }

bool FakeLine::SetDtr(bool on) {
    if (!Operation(LineEvent::Dtr, on)) return false;
    DtrNow = on;
    return true;
}

bool FakeLine::SetRts(bool on) {
    if (!Operation(LineEvent::Rts, on)) return false;
    if (on && !RtsNow) {
        // Rising edge: the slave takes MOSI; at a byte's first bit it fixes the byte it shifts out.
        if (BitIndex == 0) {
            if (ByteIndex == 2 && Current[0] == 0xAC && Current[1] == 0x53) ++ProgramEnableSends;
            Presented = Present(ByteIndex);
        }
        Shift = static_cast<std::uint8_t>((Shift << 1) | (DtrNow ? 1 : 0));
    } else if (!on && RtsNow) {
        // Falling edge: the next bit goes out.
        if (++BitIndex == 8) {
            Current[static_cast<std::size_t>(ByteIndex)] = Shift;
            BitIndex = 0;
            Shift = 0;
            if (++ByteIndex == 4) {
                Instructions.push_back(Current);
                InstructionEndMicros.push_back(Now());
                ResetShift();
            }
        }
    }
    RtsNow = on;
    return true;
}

bool FakeLine::SetBreak(bool on) {
    if (!Operation(LineEvent::Break, on)) return false;
    ResetShift();  // a reset puts the chip's shift register back to the start of an instruction
    return true;
}

bool FakeLine::GetCts(bool& asserted) {
    bool level = StuckCts ? *StuckCts : ((Presented >> (7 - BitIndex)) & 1) != 0;
    if (!Operation(LineEvent::Cts, level)) {
        asserted = false;
        return false;
    }
    asserted = level;
    return true;
}

std::vector<Instruction> FakeLine::Commands() const {
    std::vector<Instruction> result;
    for (const auto& i : Instructions)
        if (!(i[0] == 0xAC && i[1] == 0x53)) result.push_back(i);
    return result;
}

std::vector<LineEvent> FakeLine::EventsOf(LineEvent::Kind kind) const {
    std::vector<LineEvent> result;
    for (const auto& e : Events)
        if (e.What == kind) result.push_back(e);
    return result;
}

bool FakeLine::OnlyResetReleaseAfterFailure() const {
    bool failed = false;
    int releases = 0;
    for (const LineEvent& e : Events) {
        if (!failed) {
            failed = !e.Ok && e.What != LineEvent::Open;
            continue;
        }
        if (e.What == LineEvent::Close || e.What == LineEvent::Open) continue;
        if (e.What != LineEvent::Break || e.Value || ++releases > 1) return false;
    }
    return failed;
}
