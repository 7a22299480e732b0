#pragma once
// A serial line bit-banged as a slow SPI master: DTR = MOSI, RTS = SCK, CTS = MISO, break on
// TXD = RESET. Open only while the target is held in programming mode. Each programming session
// has one; the window's is the program-wide SerialLine.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chip/ChipClock.h"
#include "chip/LinkDiagnosis.h"
#include "line/LineBackend.h"

class TSerialLine {
public:
    // Picks the backend that serves a port name (see line/LineRouter); without one no name is a
    // port, so that nothing opens a device a caller did not route to.
    using BackendResolver = std::function<LineBackend*(const std::string& portName)>;

    bool IsOpen() const { return Backend != nullptr; }
    bool Open(const std::string& portName);
    bool Close();  // always true
    void Purge();
    void SetDtr(bool on);
    void SetRts(bool on);
    void SetBreak(bool on);
    bool GetCts();
    // DTR and RTS in one line operation where the backend allows it.
    void SetDtrRts(bool dtr, bool rts);
    // Asks for a CTS sample at this point without waiting for it; TakeSamples delivers the
    // samples asked for since the last TakeSamples, in order.
    void QueueCtsSample();
    // Sends whatever the backend holds back (before a pause, so the wait follows the
    // instruction it is for).
    void Flush();
    // Flushes and moves the samples asked for into samples (replacing its contents). After a
    // line failure the samples are missing: samples is emptied and Failed() is true.
    void TakeSamples(std::vector<bool>& samples);
    // True while the line is open on a backend that batches.
    bool Batches() const { return Backend != nullptr && Backend->Batches(); }
    // Ends the break even after a line failure: one last attempt, its result ignored, so that
    // the chip is not left in reset on the word of a driver that may keep the break at close.
    void ReleaseReset();

    // True when the last close of the line (Close, or the close of an Open that failed after the
    // port had opened) could not make sure that the chip was let out of reset.
    bool ResetMayBeHeld() const { return ResetHeld; }

    // True once a line operation has failed since the last Open; line operations after a
    // failure do nothing and GetCts reads false.
    bool Failed() const { return LineFailed; }
    // Why the last Open could not open the port (None when it did, also when the line then
    // failed at its purge: that is a line failure).
    PortOpenFailure LastOpenFailure() const { return OpenFailure; }
    // What an FTDI adapter that refused the last Open told beyond LastOpenFailure; None when
    // the port opened or another backend refused it.
    FtdiOpenFailure LastFtdiOpenFailure() const { return FtdiFailure; }

    void SetBackendResolver(BackendResolver resolver);
    // Line operations issued since start (opens and closes not counted), for benchmarks.
    std::uint64_t LineOperations() const { return Operations; }

    std::uint32_t Baud = 9600;
    std::uint32_t Timeout = 3;
    // The clock of the chip on the line, in kHz, given to the backend at each Open.
    int ChipClockKHz = FactoryChipClockKHz;

private:
    LineBackend* Backend = nullptr;
    FtdiOpenFailure FtdiFailure = FtdiOpenFailure::None;
    BackendResolver Resolver;
    bool LineFailed = false;
    bool ResetHeld = false;
    PortOpenFailure OpenFailure = PortOpenFailure::None;
    std::uint64_t Operations = 0;
    std::vector<bool> Samples;
};

// The window's line (the window's session's); nothing below the front ends reads it.
extern TSerialLine SerialLine;

// Opens the line and puts the target into reset with MOSI and SCK low (DTR off, RTS off,
// break on); false when the port cannot be opened or a line operation fails.
bool OpenLink(TSerialLine& line, const std::string& portName);
// If the line is open: releases reset, then closes the line.
void CloseLink(TSerialLine& line);
// One full-duplex SPI byte, most significant bit first. After a line failure it returns 0 and
// line.Failed() is true.
std::uint8_t TransferByte(TSerialLine& line, std::uint8_t out);

// The diagnosis of an OpenLink that returned false, from its line: the port did not open (and
// why, in the adapter's own terms too when an FTDI adapter refused), or it opened and a line
// operation failed at once.
LinkDiagnosis DiagnoseOpenLinkFailure(const TSerialLine& line);
