#pragma once
// Byte-stream tty calls for tests whose program opens serial ports of its own (the window, an
// in-process pelorix-cli): every open is refused as for a port that does not exist, and counted,
// so that a test can check that it never reached for a real serial port.
#include <atomic>
#include <cerrno>

#include "serial/SerialSyscalls.h"

class RefusingSerialSyscalls final : public SerialSyscalls {
public:
    std::atomic<int> Opens{0};

    int Open(const char*, int) override {
        ++Opens;
        errno = ENOENT;
        return -1;
    }
    // Nothing is ever open, so nothing below is ever called on a real descriptor.
    int Close(int) override { return Refused(); }
    int Flock(int, int) override { return Refused(); }
    int Ioctl(int, unsigned long, int*) override { return Refused(); }
    int GetSettings(int, TtySettings&) override { return Refused(); }
    int SetSettings(int, const TtySettings&) override { return Refused(); }
    int Poll(int, short, short&, int) override { return Refused(); }
    long Read(int, void*, std::size_t) override { return Refused(); }
    long Write(int, const void*, std::size_t) override { return Refused(); }
    int Drain(int) override { return Refused(); }
    int FlushInput(int) override { return Refused(); }
    int SendBreak(int, int) override { return Refused(); }

private:
    static int Refused() {
        errno = EBADF;
        return -1;
    }
};
