#include "link/SerialLine.h"

#include "link/PosixLineBackend.h"

TSerialLine SerialLine;

namespace {

// Without a resolver every name is a tty path; one backend object serves the whole program,
// as there is only one line.
LineBackend* DefaultBackend(const std::string&) {
    static PosixLineBackend backend;
    return &backend;
}

}  // namespace

void TSerialLine::SetBackendResolver(BackendResolver resolver) {
    Resolver = std::move(resolver);
}

bool TSerialLine::Open(const std::string& portName) {
    LineBackend* backend = Resolver ? Resolver(portName) : DefaultBackend(portName);
    LineFailed = false;
    ResetHeld = false;
    Samples.clear();
    FtdiFailure = FtdiOpenFailure::None;
    // A name that no backend serves is no port at all.
    OpenFailure = PortOpenFailure::NoSuchPort;
    if (backend == nullptr) return false;
    backend->SetChipClock(ChipClockKHz);
    if (!backend->Open(portName)) {
        OpenFailure = backend->LastOpenFailure();
        FtdiFailure = backend->LastFtdiOpenFailure();
        ResetHeld = backend->ResetMayBeHeld();
        return false;
    }
    OpenFailure = PortOpenFailure::None;
    Backend = backend;
    Purge();
    if (LineFailed) {
        // A port that cannot even be purged is dead; do not hand it to the instruction layer.
        Backend->Close();
        ResetHeld = Backend->ResetMayBeHeld();
        Backend = nullptr;
        return false;
    }
    return true;
}

bool TSerialLine::Close() {
    if (Backend != nullptr) {
        // What a batching backend still holds (the release of reset among it) goes out before
        // the purge, which discards only what the port itself has pending.
        if (!Backend->Flush()) LineFailed = true;
        Purge();
        Backend->Close();
        ResetHeld = Backend->ResetMayBeHeld();
        Backend = nullptr;
    }
    return true;
}

// Each line operation goes to the backend only while the line is open and healthy: after the
// first failure (a pulled adapter) further toggling could only mislead the chip or the caller.
#define PELORIX_LINE_OP(call)                                  \
    do {                                                       \
        if (Backend == nullptr || LineFailed) return;          \
        ++Operations;                                          \
        if (!(call)) LineFailed = true;                        \
    } while (false)

void TSerialLine::Purge() { PELORIX_LINE_OP(Backend->Purge()); }
void TSerialLine::SetDtr(bool on) { PELORIX_LINE_OP(Backend->SetDtr(on)); }
void TSerialLine::SetRts(bool on) { PELORIX_LINE_OP(Backend->SetRts(on)); }
void TSerialLine::SetBreak(bool on) { PELORIX_LINE_OP(Backend->SetBreak(on)); }
void TSerialLine::SetDtrRts(bool dtr, bool rts) { PELORIX_LINE_OP(Backend->SetDtrRts(dtr, rts)); }
void TSerialLine::QueueCtsSample() { PELORIX_LINE_OP(Backend->QueueCtsSample(Samples)); }

#undef PELORIX_LINE_OP

void TSerialLine::ReleaseReset() {
    if (Backend == nullptr) return;
    ++Operations;
    if (!Backend->SetBreak(false)) LineFailed = true;
}

void TSerialLine::Flush() {
    // Not a line operation of its own: it only sends what earlier operations held back.
    if (Backend == nullptr || LineFailed) return;
    if (!Backend->Flush()) LineFailed = true;
}

void TSerialLine::TakeSamples(std::vector<bool>& samples) {
    Flush();
    samples.clear();
    if (!LineFailed) samples.swap(Samples);
    Samples.clear();
}

bool TSerialLine::GetCts() {
    if (Backend == nullptr || LineFailed) return false;
    ++Operations;
    bool asserted = false;
    if (!Backend->GetCts(asserted)) {
        LineFailed = true;
        return false;
    }
    return asserted;
}

bool OpenLink(const std::string& portName) {
    if (!SerialLine.Open(portName)) return false;
    // MOSI and SCK go low before reset is asserted, so the chip wakes in step with the clock.
    SerialLine.SetDtr(false);
    SerialLine.SetRts(false);
    SerialLine.SetBreak(true);
    if (SerialLine.Failed()) {
        SerialLine.Close();
        return false;
    }
    return true;
}

void CloseLink() {
    if (!SerialLine.IsOpen()) return;
    // Also after a failure: a one-off error on an adapter that still works must not leave the
    // chip held in reset.
    SerialLine.ReleaseReset();
    SerialLine.Close();
}

std::uint8_t TransferByte(std::uint8_t out) {
    std::uint8_t in = 0;
    for (int bit = 0; bit < 8; ++bit) {
        SerialLine.SetDtr((out & 0x80) != 0);
        SerialLine.SetRts(true);  // SCK rises: the chip takes MOSI
        in = static_cast<std::uint8_t>(in << 1);
        if (SerialLine.GetCts()) in |= 0x01;  // MISO sampled while SCK is high
        SerialLine.SetRts(false);  // SCK falls: the chip shifts out its next bit
        out = static_cast<std::uint8_t>(out << 1);
        if (SerialLine.Failed()) return 0;
    }
    return in;
}
