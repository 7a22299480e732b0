#pragma once
// The real byte stream: a POSIX tty, opened exclusively (a non-blocking flock, then TIOCEXCL),
// raw, at any baud rate its adapter takes through the kernel's arbitrary-rate settings. The
// settings are read back after they are made: a rate the driver did not set (it kept the old
// one, or rounded it further than a UART frame tolerates), or parity or stop bits it dropped,
// close the port again as refused. Reads wait with poll() up to a deadline on the session's
// clock; a break is timed on that clock too, unless it is a whole number of tenths of a second,
// which the kernel times itself.
//
// Once a call fails on the open port (EIO from an adapter that was unplugged, a hang-up), the
// stream is Failed() until it is opened again, and every later operation fails at once.
#include <cstdint>
#include <string>

#include "serial/ByteStream.h"
#include "serial/SerialSyscalls.h"

class Clock;

class PosixByteStream final : public ByteStream {
public:
    // A path longer than this does not open, as for the pin-level tty line.
    static constexpr std::size_t MaxPathLength = 127;
    // How far the rate read back may lie from the one asked for: a UART frame tolerates a few
    // percent between its two ends, and the other end's own error takes its share.
    static constexpr double RateTolerance = 0.02;

    PosixByteStream(SerialSyscalls& calls, Clock& clock) : Sys(calls), SessionClock(clock) {}
    ~PosixByteStream() override { Close(); }
    PosixByteStream(const PosixByteStream&) = delete;
    PosixByteStream& operator=(const PosixByteStream&) = delete;

    // "/dev/ttyACM0" is a path as it stands; any other name is looked up under /dev.
    static std::string DevicePath(const std::string& portName);

    bool Open(const std::string& portName, const ByteStreamSettings& settings) override;
    // From errno: ENOENT, ENODEV, ENXIO no such port; EACCES, EPERM permission denied; EBUSY and
    // a lock held elsewhere in use; settings the adapter does not take SettingsRefused.
    PortOpenFailure LastOpenFailure() const override { return OpenFailure; }
    void Close() override;
    // Waits for what was written to leave at the old settings, then makes the new ones; false
    // (the port stays open at what the driver now holds, and LastOpenFailure says
    // SettingsRefused) when they cannot be made.
    bool Reconfigure(const ByteStreamSettings& settings) override;

    bool Write(const std::uint8_t* data, int count) override;
    int Read(std::uint8_t* out, int count, int timeoutMs) override;
    bool Drain() override;
    bool DiscardInput() override;
    bool SendBreak(int durationMicros) override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool Failed() const override { return PortFailed; }

    bool IsOpen() const { return Fd >= 0; }
    // The rate the driver reported after the last settings were made, in baud.
    int ActualBaud() const { return SetBaud; }

private:
    bool ApplySettings(const ByteStreamSettings& settings);
    bool Usable() const { return Fd >= 0 && !PortFailed; }
    bool Fail();
    bool SetModemBit(int bit, bool on);

    SerialSyscalls& Sys;
    Clock& SessionClock;
    int Fd = -1;
    bool PortFailed = false;
    PortOpenFailure OpenFailure = PortOpenFailure::None;
    int SetBaud = 0;
    int FrameBits = 10;  // bits on the line per byte, for the time a write may take
};
