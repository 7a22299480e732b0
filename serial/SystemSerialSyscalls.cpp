// The system's own calls behind SerialSyscalls. The kernel's termios2 comes from its own header,
// which cannot be mixed with the C library's <termios.h>: nothing here includes that.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "serial/SerialSyscalls.h"

namespace {

void ToKernel(const TtySettings& from, termios2& to) {
    to = termios2{};
    to.c_iflag = from.InputFlags;
    to.c_oflag = from.OutputFlags;
    to.c_cflag = from.ControlFlags;
    to.c_lflag = from.LocalFlags;
    to.c_line = from.LineDiscipline;
    std::copy_n(from.ControlChars.begin(), std::min<std::size_t>(NCCS, from.ControlChars.size()), to.c_cc);
    to.c_ispeed = from.InputRate;
    to.c_ospeed = from.OutputRate;
}

void FromKernel(const termios2& from, TtySettings& to) {
    to = TtySettings{};
    to.InputFlags = from.c_iflag;
    to.OutputFlags = from.c_oflag;
    to.ControlFlags = from.c_cflag;
    to.LocalFlags = from.c_lflag;
    to.LineDiscipline = from.c_line;
    std::copy_n(from.c_cc, std::min<std::size_t>(NCCS, to.ControlChars.size()), to.ControlChars.begin());
    to.InputRate = from.c_ispeed;
    to.OutputRate = from.c_ospeed;
}

class RealSerialSyscalls final : public SerialSyscalls {
public:
    int Open(const char* path, int flags) override { return ::open(path, flags); }
    int Close(int fd) override { return ::close(fd); }
    int Flock(int fd, int operation) override { return ::flock(fd, operation); }
    int Ioctl(int fd, unsigned long request, int* arg) override { return ::ioctl(fd, request, arg); }
    int GetSettings(int fd, TtySettings& settings) override {
        termios2 kernel{};
        if (::ioctl(fd, TCGETS2, &kernel) != 0) return -1;
        FromKernel(kernel, settings);
        return 0;
    }
    int SetSettings(int fd, const TtySettings& settings) override {
        termios2 kernel{};
        ToKernel(settings, kernel);
        return ::ioctl(fd, TCSETS2, &kernel);
    }
    int Poll(int fd, short events, short& revents, int timeoutMs) override {
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, timeoutMs);
        revents = entry.revents;
        return result;
    }
    long Read(int fd, void* buffer, std::size_t count) override { return ::read(fd, buffer, count); }
    long Write(int fd, const void* buffer, std::size_t count) override { return ::write(fd, buffer, count); }
    // tcdrain and tcflush as the C library makes them, without its <termios.h>.
    int Drain(int fd) override { return ::ioctl(fd, TCSBRK, 1); }
    int FlushInput(int fd) override { return ::ioctl(fd, TCFLSH, TCIFLUSH); }
    int SendBreak(int fd, int deciseconds) override { return ::ioctl(fd, TCSBRKP, deciseconds); }
};

}  // namespace

SerialSyscalls& SystemSerialSyscalls() {
    static RealSerialSyscalls calls;
    return calls;
}
