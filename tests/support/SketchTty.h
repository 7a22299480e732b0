#pragma once
// A fake kernel behind SerialSyscalls whose ttys are Arduino boards running the ISP sketch's model
// (sim/ArduinoIspSketch): the real tty byte stream (serial/PosixByteStream) and the Arduino's
// channel above it run as they would on /dev/ttyACM0, and the board behind resets on DTR, boots
// and answers in the model's time. Paths without a board do not exist; a port may be refused as
// the kernel refuses one (no permission, held by another program).
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "serial/SerialSyscalls.h"

class ArduinoIspSketch;

class SketchTty final : public SerialSyscalls {
public:
    // The board answers at path; refusal: the errno an open of it gives (EACCES, EBUSY), 0 for none.
    void Attach(const std::string& path, ArduinoIspSketch& board, int refusal = 0);
    // Descriptors open now.
    int OpenCount() const { return static_cast<int>(Open_.size()); }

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

private:
    struct Port {
        ArduinoIspSketch* Board = nullptr;
        int Refusal = 0;
        TtySettings Settings;
    };
    struct OpenPort {
        Port* Of = nullptr;
        // A byte taken from the board while poll waited for one, not yet read.
        std::optional<std::uint8_t> Waiting;
    };
    OpenPort* Find(int fd);

    std::map<std::string, Port> Ports;
    std::map<int, OpenPort> Open_;
    int NextFd = 3;
};
