#pragma once
// The system calls a byte stream on a tty makes, behind one interface, so that tests and the
// benchmarks fake them and never touch a real serial device. Each answers as the system does:
// -1 with errno set on failure.
//
// The settings go through the kernel's arbitrary-rate interface (TCGETS2 / TCSETS2), whose
// structure cannot share a translation unit with <termios.h>; TtySettings carries its fields,
// and the flag names are the kernel's own (<asm/termbits.h>), included only where they are used.
#include <array>
#include <cstddef>
#include <cstdint>

// A tty's settings as the kernel's arbitrary-rate interface holds them: the four flag words, the
// line discipline, the control characters, and the input and output rates in baud (meaningful
// where the rate bits of the control flags say "other rate").
struct TtySettings {
    std::uint32_t InputFlags = 0;
    std::uint32_t OutputFlags = 0;
    std::uint32_t ControlFlags = 0;
    std::uint32_t LocalFlags = 0;
    std::uint8_t LineDiscipline = 0;
    std::array<std::uint8_t, 19> ControlChars{};
    std::uint32_t InputRate = 0;
    std::uint32_t OutputRate = 0;

    bool operator==(const TtySettings&) const = default;
};

class SerialSyscalls {
public:
    virtual ~SerialSyscalls() = default;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Flock(int fd, int operation) = 0;
    // Requests that take an int by address, or none (arg nullptr): TIOCEXCL, TIOCNXCL, TIOCMBIS,
    // TIOCMBIC, TIOCMGET, TIOCSBRK, TIOCCBRK.
    virtual int Ioctl(int fd, unsigned long request, int* arg) = 0;
    // TCGETS2 and TCSETS2 (applied at once).
    virtual int GetSettings(int fd, TtySettings& settings) = 0;
    virtual int SetSettings(int fd, const TtySettings& settings) = 0;
    // poll() on the one descriptor: its return value, the events that came in revents.
    virtual int Poll(int fd, short events, short& revents, int timeoutMs) = 0;
    virtual long Read(int fd, void* buffer, std::size_t count) = 0;
    virtual long Write(int fd, const void* buffer, std::size_t count) = 0;
    // Waits until the output has been sent (tcdrain).
    virtual int Drain(int fd) = 0;
    // Discards the input received and not read (tcflush of the input queue).
    virtual int FlushInput(int fd) = 0;
    // A break timed by the kernel, in tenths of a second (TCSBRKP).
    virtual int SendBreak(int fd, int deciseconds) = 0;
};

// The calls of the running system. Only a program's own front end passes these on; tests and
// benchmarks give fakes.
SerialSyscalls& SystemSerialSyscalls();
