#include "line/SerialLine.h"

TSerialLine SerialLine;

void TSerialLine::SetBackendResolver(BackendResolver resolver) {
    Resolver = std::move(resolver);
}

bool TSerialLine::Open(const std::string& portName) {
    LineBackend* backend = Resolver ? Resolver(portName) : nullptr;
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

bool OpenLink(TSerialLine& line, const std::string& portName) {
    if (!line.Open(portName)) return false;
    // MOSI and SCK go low before reset is asserted, so the chip wakes in step with the clock.
    line.SetDtr(false);
    line.SetRts(false);
    line.SetBreak(true);
    if (line.Failed()) {
        line.Close();
        return false;
    }
    return true;
}

void CloseLink(TSerialLine& line) {
    if (!line.IsOpen()) return;
    // Also after a failure: a one-off error on an adapter that still works must not leave the
    // chip held in reset.
    line.ReleaseReset();
    line.Close();
}

std::uint8_t TransferByte(TSerialLine& line, std::uint8_t out) {
    std::uint8_t in = 0;
    for (int bit = 0; bit < 8; ++bit) {
        line.SetDtr((out & 0x80) != 0);
        line.SetRts(true);  // SCK rises: the chip takes MOSI
        in = static_cast<std::uint8_t>(in << 1);
        if (line.GetCts()) in |= 0x01;  // MISO sampled while SCK is high
        line.SetRts(false);  // SCK falls: the chip shifts out its next bit
        out = static_cast<std::uint8_t>(out << 1);
        if (line.Failed()) return 0;
    }
    return in;
}

LinkDiagnosis DiagnoseOpenLinkFailure(const TSerialLine& line) {
    if (line.Failed())
        return {LinkTrouble::LineFailed, PortOpenFailure::None, FtdiOpenFailure::None, line.ResetMayBeHeld()};
    // The shared reasons cannot tell a missing udev rule from a missing group, nor name a chip
    // that does not bit-bang: an FTDI adapter's own reason goes along.
    return {LinkTrouble::PortNotOpened, line.LastOpenFailure(), line.LastFtdiOpenFailure(), line.ResetMayBeHeld()};
}
