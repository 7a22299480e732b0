// Flag names are the kernel's (<asm/termbits.h>), as the tty byte stream uses them.
#include "tests/support/SketchTty.h"

#include <asm/termbits.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "sim/ArduinoIspSketch.h"

namespace {

int Refuse(int error) {
    errno = error;
    return -1;
}

// A fresh port: cooked, 9600 8N1, as the kernel leaves one nobody has set.
TtySettings FreshSettings() {
    TtySettings t;
    t.ControlFlags = B9600 | CS8 | CREAD | HUPCL;
    t.InputFlags = ICRNL | IXON;
    t.OutputFlags = OPOST | ONLCR;
    t.LocalFlags = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    t.InputRate = 9600;
    t.OutputRate = 9600;
    return t;
}

ByteStreamSettings StreamSettingsOf(const TtySettings& t) {
    ByteStreamSettings s;
    s.Baud = (t.ControlFlags & CBAUD) == BOTHER ? static_cast<int>(t.OutputRate) : 9600;
    s.Parity = (t.ControlFlags & PARENB) == 0 ? StreamParity::None
               : (t.ControlFlags & PARODD) != 0 ? StreamParity::Odd
                                                 : StreamParity::Even;
    s.StopBits = (t.ControlFlags & CSTOPB) != 0 ? 2 : 1;
    return s;
}

}  // namespace

void SketchTty::Attach(const std::string& path, ArduinoIspSketch& board, int refusal) {
    Ports[path] = Port{&board, refusal, FreshSettings()};
}

SketchTty::OpenPort* SketchTty::Find(int fd) {
    const auto it = Open_.find(fd);
    return it != Open_.end() ? &it->second : nullptr;
}

int SketchTty::Open(const char* path, int) {
    const auto it = Ports.find(path);
    if (it == Ports.end()) return Refuse(ENOENT);
    Port& port = it->second;
    if (port.Refusal != 0 && port.Refusal != EBUSY) return Refuse(port.Refusal);
    // The open turns DTR on, at the settings the port held; a port another program holds is
    // refused at its lock, further on.
    if (port.Refusal == 0) {
        if (port.Board->IsOpen()) return Refuse(EBUSY);
        if (!port.Board->Open(path, StreamSettingsOf(port.Settings))) {
            switch (port.Board->LastOpenFailure()) {
            case PortOpenFailure::NoSuchPort: return Refuse(ENOENT);
            case PortOpenFailure::PermissionDenied: return Refuse(EACCES);
            case PortOpenFailure::InUse: return Refuse(EBUSY);
            default: return Refuse(EIO);
            }
        }
    }
    const int fd = NextFd++;
    Open_[fd] = OpenPort{&port, std::nullopt};
    return fd;
}

int SketchTty::Close(int fd) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    if (open->Of->Board->IsOpen()) open->Of->Board->Close();
    Open_.erase(fd);
    return 0;
}

int SketchTty::Flock(int fd, int) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    // Another program holds the lock.
    if (open->Of->Refusal == EBUSY) return Refuse(EWOULDBLOCK);
    return 0;
}

int SketchTty::Ioctl(int fd, unsigned long request, int* arg) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    ArduinoIspSketch& board = *open->Of->Board;
    switch (request) {
    case TIOCEXCL:
    case TIOCNXCL:
        return 0;
    case TIOCMBIS:
    case TIOCMBIC: {
        const bool on = request == TIOCMBIS;
        const bool dtr = arg != nullptr && (*arg & TIOCM_DTR) != 0;
        const bool rts = arg != nullptr && (*arg & TIOCM_RTS) != 0;
        if ((dtr && !board.SetDtr(on)) || (rts && !board.SetRts(on))) return Refuse(EIO);
        return 0;
    }
    default:
        return Refuse(EINVAL);
    }
}

int SketchTty::GetSettings(int fd, TtySettings& settings) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    settings = open->Of->Settings;
    return 0;
}

int SketchTty::SetSettings(int fd, const TtySettings& settings) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    if (!open->Of->Board->Reconfigure(StreamSettingsOf(settings))) return Refuse(EIO);
    open->Of->Settings = settings;
    return 0;
}

int SketchTty::Poll(int fd, short events, short& revents, int timeoutMs) {
    revents = 0;
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    ArduinoIspSketch& board = *open->Of->Board;
    if (board.Failed() || !board.IsOpen()) {
        revents = POLLHUP;
        return 1;
    }
    if ((events & POLLOUT) != 0) {
        revents = POLLOUT;
        return 1;
    }
    if (open->Waiting) {
        revents = POLLIN;
        return 1;
    }
    std::uint8_t byte = 0;
    const int got = board.Read(&byte, 1, timeoutMs);
    if (got < 0) {
        revents = POLLHUP;
        return 1;
    }
    if (got == 0) return 0;
    open->Waiting = byte;
    revents = POLLIN;
    return 1;
}

long SketchTty::Read(int fd, void* buffer, std::size_t count) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    ArduinoIspSketch& board = *open->Of->Board;
    auto* out = static_cast<std::uint8_t*>(buffer);
    long got = 0;
    if (open->Waiting && count > 0) {
        out[got++] = *open->Waiting;
        open->Waiting.reset();
    }
    if (static_cast<std::size_t>(got) < count) {
        const int more = board.Read(out + got, static_cast<int>(count - static_cast<std::size_t>(got)), 0);
        if (more < 0) return got > 0 ? got : 0;  // a hang-up reads as the end of the file
        got += more;
    }
    if (got == 0) return Refuse(EAGAIN);
    return got;
}

long SketchTty::Write(int fd, const void* buffer, std::size_t count) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    if (!open->Of->Board->Write(static_cast<const std::uint8_t*>(buffer), static_cast<int>(count)))
        return Refuse(EIO);
    return static_cast<long>(count);
}

int SketchTty::Drain(int fd) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    return open->Of->Board->Drain() ? 0 : Refuse(EIO);
}

int SketchTty::FlushInput(int fd) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    open->Waiting.reset();
    return open->Of->Board->DiscardInput() ? 0 : Refuse(EIO);
}

int SketchTty::SendBreak(int fd, int) {
    OpenPort* open = Find(fd);
    if (open == nullptr) return Refuse(EBADF);
    return 0;
}
