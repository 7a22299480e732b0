#include "updi/UpdiLink.h"

#include <algorithm>

#include "platform/Clock.h"

using namespace updi;

namespace {

// How long an answer may take beyond its frames: a USB adapter's latency timer (16 ms by
// default) and a chip that holds its answer for a bus access.
constexpr int AnswerMarginMs = 50;
// The UPDI's repeat counter is one byte: 256 units an instruction.
constexpr int MaxRepeat = 256;

}  // namespace

UpdiLink::UpdiLink(ByteStream& stream, Clock& clock, int addressBits, int baud)
    : Stream(stream), LinkClock(clock), Wide(addressBits > 16), CurrentBaud(baud)
{
}

bool UpdiLink::Fail(UpdiLinkFault fault)
{
    if (Stream.Failed()) fault = UpdiLinkFault::LineFailed;
    if (LastFault == UpdiLinkFault::None) LastFault = fault;
    Pending.clear();
    return false;
}

int UpdiLink::TimeoutMs(int frames) const
{
    const long long micros = static_cast<long long>(frames) * BitsPerFrame * 1'000'000LL / std::max(CurrentBaud, 1);
    return AnswerMarginMs + static_cast<int>(micros / 1000) + 1;
}

void UpdiLink::Queue(std::initializer_list<std::uint8_t> bytes) { Pending.insert(Pending.end(), bytes); }

void UpdiLink::QueueAddress(std::uint32_t address)
{
    Queue({static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)});
    if (Wide) Queue({static_cast<std::uint8_t>(address >> 16)});
}

bool UpdiLink::Flush()
{
    if (LastFault != UpdiLinkFault::None) return false;
    if (Pending.empty()) return true;
    const int count = static_cast<int>(Pending.size());
    if (!Stream.Write(Pending.data(), count)) return Fail(UpdiLinkFault::LineFailed);
    Sent += static_cast<std::uint64_t>(count);
    std::vector<std::uint8_t> echo(Pending.size());
    int got = Stream.Read(echo.data(), count, TimeoutMs(count));
    if (got < 0) return Fail(UpdiLinkFault::LineFailed);
    if (BreakBytesMayFollow) {
        // Zero bytes ahead of the first echo are the breaks' (the echo starts with SYNCH).
        BreakBytesMayFollow = false;
        int zeros = 0;
        while (zeros < got && echo[static_cast<std::size_t>(zeros)] == 0x00) ++zeros;
        if (zeros > 0) {
            std::copy(echo.begin() + zeros, echo.begin() + got, echo.begin());
            const int more = Stream.Read(echo.data() + (got - zeros), zeros, TimeoutMs(zeros));
            if (more < 0) return Fail(UpdiLinkFault::LineFailed);
            got = got - zeros + more;
        }
    }
    if (got == 0) return Fail(EchoSeen ? UpdiLinkFault::WrongEcho : UpdiLinkFault::NoEcho);
    EchoSeen = true;
    if (got < count || !std::equal(echo.begin(), echo.begin() + got, Pending.begin()))
        return Fail(UpdiLinkFault::WrongEcho);
    Pending.clear();
    return true;
}

bool UpdiLink::Receive(std::uint8_t* out, int count)
{
    if (!Flush()) return false;
    const int got = Stream.Read(out, count, TimeoutMs(count));
    if (got < 0) return Fail(UpdiLinkFault::LineFailed);
    Received += static_cast<std::uint64_t>(std::max(got, 0));
    if (got < count) return Fail(UpdiLinkFault::NoAnswer);
    return true;
}

std::optional<int> UpdiLink::Start()
{
    LastFault = UpdiLinkFault::None;
    Pending.clear();
    EchoSeen = false;
    SignatureOn = true;
    // Two breaks with the line idle between them reset the UPDI from any state; what the breaks
    // leave on RX (a zero byte each, on most adapters) is not an echo of anything.
    if (!Stream.SendBreak(BreakMicros) || !Stream.SendBreak(BreakMicros)) {
        Fail(UpdiLinkFault::LineFailed);
        return std::nullopt;
    }
    Stream.DiscardInput();
    // A USB adapter hands over what came in up to its latency timer later (16 ms by default),
    // so the breaks' bytes may still come before the first echo; the UPDI will not wait for
    // them (it wants its SYNCH within 13.5 ms of a break).
    BreakBytesMayFollow = true;
    Queue({Synch, static_cast<std::uint8_t>(updi::Stcs | CtrlB), CtrlBCollisionDetectionOff});
    Queue({Synch, static_cast<std::uint8_t>(updi::Stcs | CtrlA), GuardTime2Bits});
    const auto status = Ldcs(StatusA);
    if (!status) return std::nullopt;
    const int revision = *status >> 4;
    if (revision == 0) {
        Fail(UpdiLinkFault::NoAnswer);
        return std::nullopt;
    }
    return revision;
}

bool UpdiLink::SetBaud(int baud)
{
    if (!Flush()) return false;
    Stream.Drain();
    if (!Stream.Reconfigure({baud, StreamParity::Even, 2})) return Fail(UpdiLinkFault::LineFailed);
    CurrentBaud = baud;
    return true;
}

std::optional<std::uint8_t> UpdiLink::Ldcs(std::uint8_t reg)
{
    Queue({Synch, static_cast<std::uint8_t>(updi::Ldcs | (reg & 0x0F))});
    std::uint8_t value = 0;
    if (!Receive(&value, 1)) return std::nullopt;
    return value;
}

bool UpdiLink::Stcs(std::uint8_t reg, std::uint8_t value)
{
    Queue({Synch, static_cast<std::uint8_t>(updi::Stcs | (reg & 0x0F)), value});
    return Flush();
}

bool UpdiLink::Key(const KeyBytes& key)
{
    Queue({Synch, static_cast<std::uint8_t>(updi::Key | KeySize64)});
    Pending.insert(Pending.end(), key.begin(), key.end());
    return Flush();
}

std::optional<std::array<std::uint8_t, SibBytes>> UpdiLink::ReadSib()
{
    Queue({Synch, static_cast<std::uint8_t>(updi::Key | KeySib | SibSize128)});
    std::array<std::uint8_t, SibBytes> sib{};
    if (!Receive(sib.data(), SibBytes)) return std::nullopt;
    return sib;
}

std::optional<std::uint8_t> UpdiLink::Load(std::uint32_t address)
{
    Queue({Synch, static_cast<std::uint8_t>(Lds | AddressSize() | Data8)});
    QueueAddress(address);
    std::uint8_t value = 0;
    if (!Receive(&value, 1)) return std::nullopt;
    return value;
}

bool UpdiLink::Store(std::uint32_t address, std::uint8_t value)
{
    Queue({Synch, static_cast<std::uint8_t>(Sts | AddressSize() | Data8)});
    QueueAddress(address);
    if (SignatureOn) {
        std::uint8_t ack = 0;
        if (!Receive(&ack, 1)) return false;
        if (ack != Ack) return Fail(UpdiLinkFault::NoAck);
    }
    Queue({value});
    if (!SignatureOn) return LastFault == UpdiLinkFault::None;
    std::uint8_t ack = 0;
    if (!Receive(&ack, 1)) return false;
    return ack == Ack || Fail(UpdiLinkFault::NoAck);
}

bool UpdiLink::ReadBlock(std::uint32_t address, std::uint8_t* out, int count, bool words)
{
    Queue({Synch, static_cast<std::uint8_t>(St | PointerRegister | (Wide ? Data24 : Data16))});
    QueueAddress(address);
    if (SignatureOn) {
        std::uint8_t ack = 0;
        if (!Receive(&ack, 1)) return false;
        if (ack != Ack) return Fail(UpdiLinkFault::NoAck);
    }
    const int unit = words ? 2 : 1;
    while (count > 0) {
        const int units = std::min(count / unit, MaxRepeat);
        if (units > 1) Queue({Synch, Repeat, static_cast<std::uint8_t>(units - 1)});
        Queue({Synch, static_cast<std::uint8_t>(Ld | PointerIncrement | (words ? Data16 : Data8))});
        if (!Receive(out, units * unit)) return false;
        out += units * unit;
        count -= units * unit;
    }
    return true;
}

bool UpdiLink::WriteBlock(std::uint32_t address, const std::uint8_t* data, int count, bool words)
{
    if (SignatureOn) return Fail(UpdiLinkFault::NoAck);
    Queue({Synch, static_cast<std::uint8_t>(St | PointerRegister | (Wide ? Data24 : Data16))});
    QueueAddress(address);
    return WriteBlockOn(data, count, words);
}

bool UpdiLink::WriteBlockOn(const std::uint8_t* data, int count, bool words)
{
    if (SignatureOn) return Fail(UpdiLinkFault::NoAck);
    const int unit = words ? 2 : 1;
    while (count > 0) {
        const int units = std::min(count / unit, MaxRepeat);
        if (units > 1) Queue({Synch, Repeat, static_cast<std::uint8_t>(units - 1)});
        Queue({Synch, static_cast<std::uint8_t>(St | PointerIncrement | (words ? Data16 : Data8))});
        Pending.insert(Pending.end(), data, data + units * unit);
        data += units * unit;
        count -= units * unit;
    }
    return LastFault == UpdiLinkFault::None;
}

bool UpdiLink::ResponseSignature(bool on)
{
    if (on == SignatureOn) return LastFault == UpdiLinkFault::None;
    const std::uint8_t ctrlA = static_cast<std::uint8_t>(GuardTime2Bits | (on ? 0 : CtrlAResponseSignatureOff));
    Queue({Synch, static_cast<std::uint8_t>(updi::Stcs | CtrlA), ctrlA});
    SignatureOn = on;
    return on ? Flush() : LastFault == UpdiLinkFault::None;
}
