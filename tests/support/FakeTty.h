#pragma once
// A fake kernel behind SerialSyscalls: ttys by path, each with a driver that sets rates as a real
// one does (exactly, rounded to its divisor, kept at the old rate, or refused), bytes that come in
// at given times of a virtual clock, and what the kernel refuses: a missing port, one without
// permission, a second exclusive open or lock, and an unplugged adapter (reads end as after a
// hang-up, every other call gives EIO, poll reports the hang-up).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "serial/SerialSyscalls.h"

struct FakeTtyCall {
    std::string Name;          // "open", "flock", "ioctl", "getsettings", "setsettings", "poll", ...
    unsigned long Request = 0; // the ioctl request, flock operation, open flags, poll events
    int Arg = 0;               // the int an ioctl passes in, a break's tenths of a second
    std::int64_t At = 0;       // the clock's time of the call
};

struct FakeTtyPort {
    bool Exists = true;
    bool Permitted = true;
    bool IsTerminal = true;
    // What the driver makes of a rate asked for: the rate it sets, or nothing to refuse the
    // settings (EINVAL). By default it sets any rate exactly.
    std::function<std::optional<std::uint32_t>(std::uint32_t asked, std::uint32_t current)> Driver;
    bool TakesTwoStopBits = true;
    bool TakesParity = true;
    // The settings the port holds; a fresh port has a cooked 9600 8N1 with flow control on.
    TtySettings Settings;
    // Bytes that come in, at their arrival times.
    std::vector<std::pair<std::int64_t, std::uint8_t>> Incoming;
    // Every byte written, in order.
    std::vector<std::uint8_t> Written;
    // A write takes at most this many bytes at once, then refuses (EAGAIN) until poll has
    // reported room; 0 for no limit.
    std::size_t WriteChunk = 0;
    int ModemBits = 0;
    bool Unplugged = false;
    // Who holds the port: the descriptor that took TIOCEXCL and the one that holds the lock.
    int ExclusiveFd = -1;
    int LockFd = -1;
};

class FakeTty final : public SerialSyscalls {
public:
    explicit FakeTty(VirtualClock& clock);

    FakeTtyPort& Port(const std::string& path);  // made on first use
    std::vector<FakeTtyCall> Calls;
    std::vector<std::string> Names() const;  // of the calls, in order
    // Descriptors open now.
    int OpenCount() const { return static_cast<int>(OpenFds.size()); }

    int Open(const char* path, int flags) override;
    int Close(int fd) override;
    int Flock(int fd, int operation) override;
    int Ioctl(int fd, unsigned long request, int* arg) override;
    int GetSettings(int fd, TtySettings& settings) override;
    int SetSettings(int fd, const TtySettings& settings) override;
    int Poll(int fd, short events, short& revents, int timeoutMs) override;
    long Read(int fd, void* buffer, std::size_t count) override;
    long Write(int fd, const void* buffer, std::size_t count) override;
    int Drain(int fd) override;
    int FlushInput(int fd) override;
    int SendBreak(int fd, int deciseconds) override;

    // The settings of a fresh port.
    static TtySettings CookedSettings();

private:
    struct OpenPort {
        std::string Path;
        bool WriteBlocked = false;
    };
    void Note(const char* name, unsigned long request = 0, int arg = 0);
    FakeTtyPort* PortOf(int fd);
    static int Refuse(int error);

    VirtualClock& Time;
    std::map<std::string, FakeTtyPort> Ports;
    std::map<int, OpenPort> OpenFds;
    int NextFd = 3;
};
