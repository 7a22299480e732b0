#include "line/PosixLineBackend.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "chip/PortOpenFailureOfErrno.h"

namespace {

class RealSyscalls final : public PosixSyscalls {
public:
    int Open(const char* path, int flags) override { return ::open(path, flags); }
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, int* arg) override { return ::ioctl(fd, request, arg); }
    int Flock(int fd, int operation) override { return ::flock(fd, operation); }
    int TcGetAttr(int fd, termios* settings) override { return ::tcgetattr(fd, settings); }
    int TcSetAttr(int fd, int when, const termios* settings) override {
        return ::tcsetattr(fd, when, settings);
    }
    int TcFlush(int fd, int queue) override { return ::tcflush(fd, queue); }
};

// 9600 baud, 8 data bits, no parity, one stop bit, and raw input that never blocks. Flow
// control, modem control and the rest stay as the port had them: no character is ever sent,
// so only what the link has always set is changed.
void ConfigureLine(termios& t) {
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

}  // namespace

PosixSyscalls& SystemSyscalls() {
    static RealSyscalls calls;
    return calls;
}

namespace {

PosixSyscalls* InstalledSyscalls = nullptr;

}  // namespace

PosixSyscalls& ActivePosixSyscalls() { return InstalledSyscalls ? *InstalledSyscalls : SystemSyscalls(); }

void SetActivePosixSyscalls(PosixSyscalls* calls) { InstalledSyscalls = calls; }

std::string PosixLineBackend::DevicePath(const std::string& portName) {
    if (!portName.empty() && portName.front() == '/') return portName;
    return "/dev/" + portName;
}

bool PosixLineBackend::Open(const std::string& portName) {
    Close();
    OpenFailure = PortOpenFailure::NoSuchPort;
    if (portName.empty()) return false;
    const std::string path = DevicePath(portName);
    if (path.size() > MaxPathLength) return false;

    const int fd = Sys.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        OpenFailure = PortOpenFailureOfErrno(errno);
        return false;
    }
    // Exclusive: a port that another program holds (by its lock or by TIOCEXCL) does not open.
    // The lock comes first so that a held port's own exclusive mode is never touched.
    if (Sys.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
        OpenFailure = PortOpenFailureOfErrno(errno);
        Sys.Close(fd);
        return false;
    }
    if (Sys.Ioctl(fd, TIOCEXCL, nullptr) != 0) {
        OpenFailure = PortOpenFailureOfErrno(errno);
        Sys.Close(fd);
        return false;
    }
    // tcgetattr also refuses anything that is not a terminal.
    termios settings{};
    bool configured = Sys.TcGetAttr(fd, &settings) == 0;
    if (configured) {
        ConfigureLine(settings);
        configured = Sys.TcSetAttr(fd, TCSANOW, &settings) == 0;
    }
    if (!configured) {
        // Not a terminal (ENOTTY) or a driver that refuses the settings: neither has a name.
        OpenFailure = PortOpenFailure::Other;
        Sys.Ioctl(fd, TIOCNXCL, nullptr);
        Sys.Close(fd);
        return false;
    }
    Fd = fd;
    OpenFailure = PortOpenFailure::None;
    ModemBitsKnown = false;
    return true;
}

void PosixLineBackend::Close() {
    if (Fd < 0) return;
    // Leave the port usable by other programs; the lock goes with the descriptor.
    Sys.Ioctl(Fd, TIOCNXCL, nullptr);
    Sys.Close(Fd);
    Fd = -1;
}

bool PosixLineBackend::Purge() { return Fd >= 0 && Sys.TcFlush(Fd, TCIOFLUSH) == 0; }

bool PosixLineBackend::SetModemBit(int bit, bool on) {
    if (Fd < 0) return false;
    int bits = bit;
    if (Sys.Ioctl(Fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) return false;
    HeldModemBits = on ? (HeldModemBits | bit) : (HeldModemBits & ~bit);
    return true;
}

bool PosixLineBackend::SetDtrRts(bool dtr, bool rts) {
    if (Fd < 0) return false;
    if (!ModemBitsKnown) {
        // TIOCMSET also sets the outputs besides DTR and RTS (OUT1, OUT2, loopback), and OUT2
        // gates the interrupt of many PC serial ports: they are set back as they are. The
        // input bits that come along are ignored by TIOCMSET.
        int status = 0;
        if (Sys.Ioctl(Fd, TIOCMGET, &status) != 0) return false;
        HeldModemBits = status;
        ModemBitsKnown = true;
    }
    int bits = HeldModemBits & ~(TIOCM_DTR | TIOCM_RTS);
    if (dtr) bits |= TIOCM_DTR;
    if (rts) bits |= TIOCM_RTS;
    if (Sys.Ioctl(Fd, TIOCMSET, &bits) != 0) return false;
    HeldModemBits = bits;
    return true;
}

bool PosixLineBackend::SetDtr(bool on) { return SetModemBit(TIOCM_DTR, on); }
bool PosixLineBackend::SetRts(bool on) { return SetModemBit(TIOCM_RTS, on); }

bool PosixLineBackend::SetBreak(bool on) {
    return Fd >= 0 && Sys.Ioctl(Fd, on ? TIOCSBRK : TIOCCBRK, nullptr) == 0;
}

bool PosixLineBackend::GetCts(bool& asserted) {
    asserted = false;
    if (Fd < 0) return false;
    int status = 0;
    if (Sys.Ioctl(Fd, TIOCMGET, &status) != 0) return false;
    asserted = (status & TIOCM_CTS) != 0;
    return true;
}
