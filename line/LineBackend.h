#pragma once
// The lowest seam of the programmer: one serial port's control lines. Every operation reports
// failure (a pulled USB adapter gives EIO), so nothing above mistakes a dead line for data.
//
// A backend may batch: hold line changes back and send them together (a USB adapter in
// synchronous bit-bang mode sends a whole buffer of pin states in one transfer). Whatever it
// holds back it sends in order, and it has sent everything before GetCts answers, before Flush
// returns and before Close. A backend that does not batch applies each change at once.
#include <string>
#include <vector>

#include "chip/FtdiOpenFailure.h"
#include "chip/PortOpenFailure.h"

class LineBackend {
public:
    virtual ~LineBackend() = default;
    // Opens the port by name, exclusively; false when it cannot be opened.
    virtual bool Open(const std::string& portName) = 0;
    // Why the last Open returned false, for the message that tells the user; a backend that
    // cannot tell says Other.
    virtual PortOpenFailure LastOpenFailure() const { return PortOpenFailure::Other; }
    // What an FTDI adapter can tell beyond that (a missing udev rule, a chip that does not
    // bit-bang); None for every other backend.
    virtual FtdiOpenFailure LastFtdiOpenFailure() const { return FtdiOpenFailure::None; }
    virtual void Close() = 0;
    // True when the last Close could not make sure that the chip was let out of reset (an
    // adapter that keeps driving its pins after the program has let go of it).
    virtual bool ResetMayBeHeld() const { return false; }
    // The clock of the chip on the line, in kHz, for a backend that chooses its pin rate at
    // Open; the others change lines as fast as their port allows, which is slow enough anyway.
    virtual void SetChipClock(int /*chipClockKHz*/) {}
    // Discards pending output and input.
    virtual bool Purge() = 0;
    virtual bool SetDtr(bool on) = 0;    // MOSI
    virtual bool SetRts(bool on) = 0;    // SCK
    virtual bool SetBreak(bool on) = 0;  // RESET held while on
    // CTS (MISO): asserted is set to the present state; false when it cannot be read.
    virtual bool GetCts(bool& asserted) = 0;

    // DTR and RTS set together, as one line operation where the port allows it, so that SCK
    // can fall and the next MOSI bit go out at once. By default DTR first, then RTS.
    virtual bool SetDtrRts(bool dtr, bool rts) { return SetDtr(dtr) && SetRts(rts); }

    // A CTS sample taken at this point of the sequence of line changes, without waiting for
    // it: the sample is appended to sink, in the order asked, no later than the next GetCts
    // or Flush (at once by a backend that does not batch). sink must outlive that call.
    virtual bool QueueCtsSample(std::vector<bool>& sink) {
        bool asserted = false;
        if (!GetCts(asserted)) return false;
        sink.push_back(asserted);
        return true;
    }
    // Sends every change held back and delivers every sample asked for. Called before the
    // program pauses, so that a wait starts after the instruction it waits for has gone out.
    virtual bool Flush() { return true; }
    // True for a backend that holds changes back: only there does sending many instructions
    // before taking their answers save anything.
    virtual bool Batches() const { return false; }
};
