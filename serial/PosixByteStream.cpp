// Flag names are the kernel's (<asm/termbits.h>), the ones its arbitrary-rate settings use; the C
// library's <termios.h> cannot be included beside them.
#include "serial/PosixByteStream.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "chip/PortOpenFailureOfErrno.h"
#include "platform/Clock.h"

namespace {

// The fixed rate codes of the control flags, for a driver that reports one of them.
struct RateCode {
    std::uint32_t Code;
    int Baud;
};
constexpr RateCode FixedRates[] = {
    {B50, 50},         {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},       {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},   {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000}, {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

// The output rate the settings hold: the number itself where the rate bits say "other rate",
// else the fixed rate they name (0 for B0 or a code not known here).
int OutputBaud(const TtySettings& t) {
    const std::uint32_t code = t.ControlFlags & CBAUD;
    if (code == BOTHER) return static_cast<int>(t.OutputRate);
    for (const RateCode& rate : FixedRates)
        if (rate.Code == code) return rate.Baud;
    return 0;
}

// Raw: no echo, no line editing, no signals, no translation of input or output, no software or
// hardware flow control, the modem's carrier ignored; reads return what has come. The rate is
// set as a number (BOTHER) for input and output alike; the hang-up on close and the line
// discipline stay as the port had them.
void MakeRaw(TtySettings& t, const ByteStreamSettings& s) {
    t.InputFlags &= ~static_cast<std::uint32_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC |
                                                IXON | IXANY | IXOFF | INPCK | IMAXBEL);
    t.OutputFlags &= ~static_cast<std::uint32_t>(OPOST);
    t.LocalFlags &= ~static_cast<std::uint32_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN | XCASE);
    t.ControlFlags &= ~static_cast<std::uint32_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR |
                                                  CSTOPB | CRTSCTS);
    t.ControlFlags |= BOTHER | CS8 | CREAD | CLOCAL;
    if (s.Parity != StreamParity::None) t.ControlFlags |= PARENB;
    if (s.Parity == StreamParity::Odd) t.ControlFlags |= PARODD;
    if (s.StopBits == 2) t.ControlFlags |= CSTOPB;
    t.InputRate = static_cast<std::uint32_t>(s.Baud);
    t.OutputRate = static_cast<std::uint32_t>(s.Baud);
    t.ControlChars[VMIN] = 0;
    t.ControlChars[VTIME] = 0;
}

// The frame as the driver holds it is the one asked for: a driver drops what its chip cannot do.
bool FrameAsAsked(const TtySettings& t, const ByteStreamSettings& s) {
    const std::uint32_t asked = CS8 | (s.Parity != StreamParity::None ? PARENB : 0u) |
                                (s.Parity == StreamParity::Odd ? PARODD : 0u) | (s.StopBits == 2 ? CSTOPB : 0u);
    return (t.ControlFlags & (CSIZE | PARENB | PARODD | CSTOPB | CMSPAR)) == asked;
}

int FrameBitsOf(const ByteStreamSettings& s) {
    return 1 + 8 + (s.Parity != StreamParity::None ? 1 : 0) + (s.StopBits == 2 ? 2 : 1);
}

bool SettingsValid(const ByteStreamSettings& s) {
    return s.Baud > 0 && (s.StopBits == 1 || s.StopBits == 2);
}

int MillisecondsUntil(std::int64_t deadline, std::int64_t now) {
    if (deadline <= now) return 0;
    return static_cast<int>((deadline - now + 999) / 1000);
}

}  // namespace

std::string PosixByteStream::DevicePath(const std::string& portName) {
    if (!portName.empty() && portName.front() == '/') return portName;
    return "/dev/" + portName;
}

bool PosixByteStream::Open(const std::string& portName, const ByteStreamSettings& settings) {
    Close();
    OpenFailure = PortOpenFailure::NoSuchPort;
    if (portName.empty()) return false;
    const std::string path = DevicePath(portName);
    if (path.size() > MaxPathLength) return false;
    if (!SettingsValid(settings)) {
        OpenFailure = PortOpenFailure::SettingsRefused;
        return false;
    }

    const int fd = Sys.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        OpenFailure = PortOpenFailureOfErrno(errno);
        return false;
    }
    // Exclusive: the lock first, so that a port another program holds keeps its own exclusive
    // mode untouched.
    if (Sys.Flock(fd, LOCK_EX | LOCK_NB) != 0 || Sys.Ioctl(fd, TIOCEXCL, nullptr) != 0) {
        OpenFailure = PortOpenFailureOfErrno(errno);
        Sys.Close(fd);
        return false;
    }
    Fd = fd;
    PortFailed = false;
    if (!ApplySettings(settings)) {
        const PortOpenFailure why = OpenFailure;
        Close();
        OpenFailure = why;
        return false;
    }
    OpenFailure = PortOpenFailure::None;
    return true;
}

bool PosixByteStream::ApplySettings(const ByteStreamSettings& settings) {
    TtySettings t;
    // Reading the settings also refuses anything that is not a terminal (ENOTTY).
    if (!SettingsValid(settings) || Sys.GetSettings(Fd, t) != 0) {
        OpenFailure = SettingsValid(settings) ? PortOpenFailure::Other : PortOpenFailure::SettingsRefused;
        return false;
    }
    MakeRaw(t, settings);
    TtySettings made;
    if (Sys.SetSettings(Fd, t) != 0 || Sys.GetSettings(Fd, made) != 0) {
        // EINVAL: the driver refuses the settings outright.
        OpenFailure = errno == EINVAL ? PortOpenFailure::SettingsRefused : PortOpenFailure::Other;
        return false;
    }
    SetBaud = OutputBaud(made);
    const double off = std::abs(static_cast<double>(SetBaud) - settings.Baud) / settings.Baud;
    if (off > RateTolerance || !FrameAsAsked(made, settings)) {
        OpenFailure = PortOpenFailure::SettingsRefused;
        return false;
    }
    FrameBits = FrameBitsOf(settings);
    return true;
}

void PosixByteStream::Close() {
    if (Fd < 0) return;
    // Leave the port usable by other programs; the lock goes with the descriptor.
    Sys.Ioctl(Fd, TIOCNXCL, nullptr);
    Sys.Close(Fd);
    Fd = -1;
}

bool PosixByteStream::Reconfigure(const ByteStreamSettings& settings) {
    if (!Usable()) return false;
    if (!Drain()) return false;
    return ApplySettings(settings);
}

bool PosixByteStream::Fail() {
    PortFailed = true;
    return false;
}

bool PosixByteStream::Write(const std::uint8_t* data, int count) {
    if (!Usable()) return false;
    // A raw port without flow control always drains; one that takes no byte for twice the time
    // the rest would need, and a second more, has failed.
    const std::int64_t allowed =
        2 * static_cast<std::int64_t>(count) * FrameBits * 1'000'000 / (SetBaud > 0 ? SetBaud : 1) + 1'000'000;
    const std::int64_t deadline = SessionClock.NowMicroseconds() + allowed;
    int sent = 0;
    while (sent < count) {
        const long n = Sys.Write(Fd, data + sent, static_cast<std::size_t>(count - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail();
        const int waitMs = MillisecondsUntil(deadline, SessionClock.NowMicroseconds());
        if (waitMs == 0) return Fail();
        short revents = 0;
        const int ready = Sys.Poll(Fd, POLLOUT, revents, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Fail();
    }
    return true;
}

int PosixByteStream::Read(std::uint8_t* out, int count, int timeoutMs) {
    if (!Usable()) return -1;
    const std::int64_t deadline = SessionClock.NowMicroseconds() + static_cast<std::int64_t>(timeoutMs) * 1000;
    int got = 0;
    while (got < count) {
        const long n = Sys.Read(Fd, out + got, static_cast<std::size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        if (n == 0) {
            // Nothing waiting is EAGAIN on a non-blocking tty; end of file is a hang-up.
            Fail();
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail();
            return -1;
        }
        const int waitMs = MillisecondsUntil(deadline, SessionClock.NowMicroseconds());
        if (waitMs == 0) break;
        short revents = 0;
        const int ready = Sys.Poll(Fd, POLLIN, revents, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            Fail();
            return -1;
        }
        if (ready == 0) break;
    }
    return got;
}

bool PosixByteStream::Drain() { return Usable() && (Sys.Drain(Fd) == 0 || Fail()); }

bool PosixByteStream::DiscardInput() { return Usable() && (Sys.FlushInput(Fd) == 0 || Fail()); }

bool PosixByteStream::SendBreak(int durationMicros) {
    if (!Usable() || durationMicros <= 0) return false;
    // The break follows what was written, whole.
    if (!Drain()) return false;
    if (durationMicros % 100'000 == 0) return Sys.SendBreak(Fd, durationMicros / 100'000) == 0 || Fail();
    if (Sys.Ioctl(Fd, TIOCSBRK, nullptr) != 0) return Fail();
    SessionClock.SleepMs(static_cast<unsigned>((durationMicros + 999) / 1000));
    return Sys.Ioctl(Fd, TIOCCBRK, nullptr) == 0 || Fail();
}

bool PosixByteStream::SetModemBit(int bit, bool on) {
    if (!Usable()) return false;
    int bits = bit;
    return Sys.Ioctl(Fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 || Fail();
}

bool PosixByteStream::SetDtr(bool on) { return SetModemBit(TIOCM_DTR, on); }
bool PosixByteStream::SetRts(bool on) { return SetModemBit(TIOCM_RTS, on); }
