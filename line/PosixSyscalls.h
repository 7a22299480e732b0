#pragma once
// The few system calls the tty backend makes, behind one interface, so that tests and the
// benchmark can count and fake them without ever touching a real serial device.
#include <termios.h>

class PosixSyscalls {
public:
    virtual ~PosixSyscalls() = default;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    // arg may be nullptr for requests that take none (TIOCSBRK, TIOCCBRK, TIOCEXCL).
    virtual int Ioctl(int fd, unsigned long request, int* arg) = 0;
    virtual int Flock(int fd, int operation) = 0;
    virtual int TcGetAttr(int fd, termios* settings) = 0;
    virtual int TcSetAttr(int fd, int when, const termios* settings) = 0;
    virtual int TcFlush(int fd, int queue) = 0;
};

// The calls of the running system.
PosixSyscalls& SystemSyscalls();
// The calls a tty backend made without naming its own takes: the system's unless a test has put
// others in, so that a window or a command line built in a test can never open a real port.
PosixSyscalls& ActivePosixSyscalls();
// nullptr puts the system's back.
void SetActivePosixSyscalls(PosixSyscalls* calls);
