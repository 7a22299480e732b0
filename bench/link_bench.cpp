// Figures of the programmer link, printed (not asserted): line operations per instruction,
// system calls per line operation on the tty backend, and the cost of 10,000 instructions.
// No serial device is touched: the tty backend runs over a counting stand-in for the system
// calls, and the other line is a do-nothing backend.
#include <chrono>
#include <cstdio>
#include <string>

#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "isp/BitBangProgrammer.h"
#include "isp/IspInstructions.h"
#include "line/PosixLineBackend.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"

namespace {

// Answers every line operation at once, with CTS released.
class NullLine final : public LineBackend {
public:
    bool Open(const std::string&) override { return true; }
    void Close() override {}
    bool Purge() override { return true; }
    bool SetDtr(bool) override { return true; }
    bool SetRts(bool) override { return true; }
    bool SetBreak(bool) override { return true; }
    bool GetCts(bool& asserted) override {
        asserted = false;
        return true;
    }
};

// Succeeds at every call and counts them.
class CountingSyscalls final : public PosixSyscalls {
public:
    long Calls = 0;
    int Open(const char*, int) override { return ++Calls, 3; }
    int Close(int) override { return ++Calls, 0; }
    int Ioctl(int, unsigned long, int* arg) override {
        if (arg != nullptr) *arg = 0;
        return ++Calls, 0;
    }
    int Flock(int, int) override { return ++Calls, 0; }
    int TcGetAttr(int, termios* t) override {
        *t = termios{};
        return ++Calls, 0;
    }
    int TcSetAttr(int, int, const termios*) override { return ++Calls, 0; }
    int TcFlush(int, int) override { return ++Calls, 0; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void TimeInstructions(ProgrammingSession& session, const char* label, LineBackend& line) {
    constexpr int Count = 10'000;
    SerialLine.SetBackendResolver([&line](const std::string&) { return &line; });
    if (!OpenLink(SerialLine, "bench")) {
        std::printf("%s: the line did not open\n", label);
        return;
    }
    const auto ops = SerialLine.LineOperations();
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < Count; ++k) SendInstruction(session, 0x20, static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k), 0xFF);
    const double s = Seconds(start);
    const auto done = SerialLine.LineOperations() - ops;
    CloseLink(SerialLine);
    std::printf("%s: %d instructions, %llu line operations, %.3f ms, %.1f ns per instruction, %.2f ns per line operation\n",
                label, Count, static_cast<unsigned long long>(done), s * 1e3, s * 1e9 / Count,
                s * 1e9 / static_cast<double>(done));
}

}  // namespace

int main() {
    VirtualClock clock;
    SetProgramClock(&clock);
    ProgrammingSession session{DeviceParams, SelectedFuseLayout, CodeBuffer, DataBuffer};
    BitBangProgrammer programmer{session, SerialLine};

    // Line operations per instruction.
    NullLine null;
    SerialLine.SetBackendResolver([&null](const std::string&) { return &null; });
    OpenLink(SerialLine, "bench");
    auto before = SerialLine.LineOperations();
    SendInstruction(session, 0xAC, 0x53, 0x00, 0x00);
    std::printf("line operations per instruction: %llu (expected 128)\n",
                static_cast<unsigned long long>(SerialLine.LineOperations() - before));
    CloseLink(SerialLine);

    // System calls per line operation on the tty backend.
    CountingSyscalls sys;
    PosixLineBackend tty(sys);
    SerialLine.SetBackendResolver([&tty](const std::string&) { return &tty; });
    long calls = sys.Calls;
    OpenLink(SerialLine, "ttyBENCH");
    std::printf("system calls to open the link (open, lock, exclusive, termios, purge, 3 lines): %ld\n",
                sys.Calls - calls);
    calls = sys.Calls;
    before = SerialLine.LineOperations();
    for (int k = 0; k < 100; ++k) SendInstruction(session, 0x20, 0x00, static_cast<std::uint8_t>(k), 0xFF);
    const auto lineOps = SerialLine.LineOperations() - before;
    std::printf("system calls per line operation on the tty backend: %.3f (%ld calls / %llu operations; expected 1)\n",
                static_cast<double>(sys.Calls - calls) / static_cast<double>(lineOps), sys.Calls - calls,
                static_cast<unsigned long long>(lineOps));
    calls = sys.Calls;
    CloseLink(SerialLine);
    std::printf("system calls to close the link (break off, purge, release, close): %ld\n", sys.Calls - calls);

    // Cost of the link's own code.
    TimeInstructions(session, "do-nothing line", null);
    TimeInstructions(session, "tty backend over counted system calls", tty);

    SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
    SetProgramClock(nullptr);
    return 0;
}
