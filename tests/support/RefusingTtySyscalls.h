#pragma once
// Tty system calls for tests whose program builds a tty backend of its own (the window): every
// open is refused as for a port that does not exist, and counted, so that a test can check that
// it never reached for a real serial port.
#include <cerrno>

#include "line/PosixSyscalls.h"

class RefusingTtySyscalls final : public PosixSyscalls {
public:
    int Opens = 0;

    int Open(const char*, int) override {
        ++Opens;
        errno = ENOENT;
        return -1;
    }
    // Nothing is ever open, so nothing below is ever called on a real descriptor.
    int Close(int) override { return Refused(); }
    int Ioctl(int, unsigned long, int*) override { return Refused(); }
    int Flock(int, int) override { return Refused(); }
    int TcGetAttr(int, termios*) override { return Refused(); }
    int TcSetAttr(int, int, const termios*) override { return Refused(); }
    int TcFlush(int, int) override { return Refused(); }

private:
    static int Refused() {
        errno = EBADF;
        return -1;
    }
};
