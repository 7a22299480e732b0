// The kernel's names come from its own header, as in the real calls.
#include "tests/support/FakeTty.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

struct Fixed {
    std::uint32_t Code;
    std::uint32_t Baud;
};
constexpr Fixed FixedRates[] = {{B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
                                {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
                                {B921600, 921600},   {B1000000, 1000000}, {B2000000, 2000000}, {B4000000, 4000000}};

std::uint32_t RateOf(const TtySettings& t) {
    const std::uint32_t code = t.ControlFlags & CBAUD;
    if (code == BOTHER) return t.OutputRate;
    for (const Fixed& f : FixedRates)
        if (f.Code == code) return f.Baud;
    return 0;
}

}  // namespace

FakeTty::FakeTty(VirtualClock& clock) : Time(clock) {}

TtySettings FakeTty::CookedSettings() {
    TtySettings t;
    t.InputFlags = ICRNL | IXON | IXOFF | INPCK | ISTRIP;
    t.OutputFlags = OPOST | ONLCR;
    t.ControlFlags = B9600 | CS7 | PARENB | CSTOPB | CREAD | HUPCL | CRTSCTS;
    t.LocalFlags = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    t.ControlChars[VMIN] = 1;
    t.ControlChars[VTIME] = 5;
    t.InputRate = 9600;
    t.OutputRate = 9600;
    return t;
}

FakeTtyPort& FakeTty::Port(const std::string& path) {
    auto [it, made] = Ports.try_emplace(path);
    if (made) it->second.Settings = CookedSettings();
    return it->second;
}

std::vector<std::string> FakeTty::Names() const {
    std::vector<std::string> names;
    for (const FakeTtyCall& call : Calls) names.push_back(call.Name);
    return names;
}

void FakeTty::Note(const char* name, unsigned long request, int arg) {
    Calls.push_back({name, request, arg, Time.NowMicroseconds()});
}

FakeTtyPort* FakeTty::PortOf(int fd) {
    auto it = OpenFds.find(fd);
    if (it == OpenFds.end()) return nullptr;
    return &Ports.at(it->second.Path);
}

int FakeTty::Refuse(int error) {
    errno = error;
    return -1;
}

int FakeTty::Open(const char* path, int flags) {
    Note("open", static_cast<unsigned long>(flags));
    auto it = Ports.find(path);
    if (it == Ports.end() || !it->second.Exists) return Refuse(ENOENT);
    FakeTtyPort& port = it->second;
    if (!port.Permitted) return Refuse(EACCES);
    if (port.Unplugged) return Refuse(ENODEV);
    // A tty in exclusive mode refuses every further open (but root's).
    if (port.ExclusiveFd >= 0) return Refuse(EBUSY);
    const int fd = NextFd++;
    OpenFds[fd] = {path};
    return fd;
}

int FakeTty::Close(int fd) {
    Note("close");
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->ExclusiveFd == fd) port->ExclusiveFd = -1;
    if (port->LockFd == fd) port->LockFd = -1;
    OpenFds.erase(fd);
    return 0;
}

int FakeTty::Flock(int fd, int operation) {
    Note("flock", static_cast<unsigned long>(operation));
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->LockFd >= 0 && port->LockFd != fd) return Refuse(EWOULDBLOCK);
    port->LockFd = fd;
    return 0;
}

int FakeTty::Ioctl(int fd, unsigned long request, int* arg) {
    Note("ioctl", request, arg != nullptr ? *arg : 0);
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) return Refuse(EIO);
    if (!port->IsTerminal) return Refuse(ENOTTY);
    switch (request) {
    case TIOCEXCL:
        port->ExclusiveFd = fd;
        return 0;
    case TIOCNXCL:
        if (port->ExclusiveFd == fd) port->ExclusiveFd = -1;
        return 0;
    case TIOCMBIS:
        port->ModemBits |= *arg;
        return 0;
    case TIOCMBIC:
        port->ModemBits &= ~*arg;
        return 0;
    case TIOCMGET:
        *arg = port->ModemBits;
        return 0;
    case TIOCSBRK:
    case TIOCCBRK:
        return 0;
    default:
        return Refuse(EINVAL);
    }
}

int FakeTty::GetSettings(int fd, TtySettings& settings) {
    Note("getsettings");
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) return Refuse(EIO);
    if (!port->IsTerminal) return Refuse(ENOTTY);
    settings = port->Settings;
    return 0;
}

int FakeTty::SetSettings(int fd, const TtySettings& settings) {
    Note("setsettings");
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) return Refuse(EIO);
    if (!port->IsTerminal) return Refuse(ENOTTY);
    const std::uint32_t asked = RateOf(settings);
    const std::uint32_t current = RateOf(port->Settings);
    std::optional<std::uint32_t> made = asked;
    if (port->Driver) made = port->Driver(asked, current);
    if (!made) return Refuse(EINVAL);
    TtySettings held = settings;
    // What the chip cannot do, the driver drops from the settings it keeps.
    if (!port->TakesTwoStopBits) held.ControlFlags &= ~static_cast<std::uint32_t>(CSTOPB);
    if (!port->TakesParity) held.ControlFlags &= ~static_cast<std::uint32_t>(PARENB | PARODD);
    // The kernel reports a rate that is exactly a fixed one by its code, any other as a number.
    held.ControlFlags &= ~static_cast<std::uint32_t>(CBAUD);
    held.ControlFlags |= BOTHER;
    for (const Fixed& f : FixedRates)
        if (f.Baud == *made) held.ControlFlags = (held.ControlFlags & ~static_cast<std::uint32_t>(CBAUD)) | f.Code;
    held.OutputRate = *made;
    held.InputRate = *made;
    port->Settings = held;
    return 0;
}

int FakeTty::Poll(int fd, short events, short& revents, int timeoutMs) {
    Note("poll", static_cast<unsigned long>(events), timeoutMs);
    revents = 0;
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) {
        revents = POLLIN | POLLOUT | POLLERR | POLLHUP;
        return 1;
    }
    if (events & POLLOUT) {
        OpenFds[fd].WriteBlocked = false;
        Time.Advance(1000);
        revents = POLLOUT;
        return 1;
    }
    const std::int64_t now = Time.NowMicroseconds();
    std::optional<std::int64_t> next;
    for (const auto& [at, byte] : port->Incoming)
        if (!next || at < *next) next = at;
    const std::int64_t deadline = now + static_cast<std::int64_t>(timeoutMs) * 1000;
    if (next && *next <= deadline) {
        if (*next > now) Time.Advance(*next - now);
        revents = POLLIN;
        return 1;
    }
    Time.Advance(deadline - now);
    return 0;
}

long FakeTty::Read(int fd, void* buffer, std::size_t count) {
    Note("read", count);
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    // A hung-up tty reads as at its end.
    if (port->Unplugged) return 0;
    const std::int64_t now = Time.NowMicroseconds();
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    auto it = port->Incoming.begin();
    while (it != port->Incoming.end() && got < count) {
        if (it->first <= now) {
            out[got++] = it->second;
            it = port->Incoming.erase(it);
        } else {
            ++it;
        }
    }
    if (got == 0) return Refuse(EAGAIN);
    return static_cast<long>(got);
}

long FakeTty::Write(int fd, const void* buffer, std::size_t count) {
    Note("write", count);
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) return Refuse(EIO);
    OpenPort& open = OpenFds[fd];
    if (open.WriteBlocked) return Refuse(EAGAIN);
    std::size_t taken = count;
    if (port->WriteChunk != 0 && taken > port->WriteChunk) {
        taken = port->WriteChunk;
        open.WriteBlocked = true;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    port->Written.insert(port->Written.end(), in, in + taken);
    return static_cast<long>(taken);
}

int FakeTty::Drain(int fd) {
    Note("drain");
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    return port->Unplugged ? Refuse(EIO) : 0;
}

int FakeTty::FlushInput(int fd) {
    Note("flushinput");
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) return Refuse(EIO);
    const std::int64_t now = Time.NowMicroseconds();
    std::erase_if(port->Incoming, [now](const auto& entry) { return entry.first <= now; });
    return 0;
}

int FakeTty::SendBreak(int fd, int deciseconds) {
    Note("sendbreak", 0, deciseconds);
    FakeTtyPort* port = PortOf(fd);
    if (port == nullptr) return Refuse(EBADF);
    if (port->Unplugged) return Refuse(EIO);
    Time.Advance(static_cast<std::int64_t>(deciseconds) * 100'000);
    return 0;
}
