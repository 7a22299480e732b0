#pragma once
// The real line: a POSIX tty whose modem control lines are switched one ioctl at a time.
// Opened exclusively (TIOCEXCL and a non-blocking flock), configured 9600 8N1 raw with every
// other setting of the port kept.
#include <string>

#include "line/LineBackend.h"
#include "line/PosixSyscalls.h"

class PosixLineBackend final : public LineBackend {
public:
    // A path longer than this does not open (the historic path buffer held 127 characters).
    static constexpr std::size_t MaxPathLength = 127;

    explicit PosixLineBackend(PosixSyscalls& syscalls = ActivePosixSyscalls()) : Sys(syscalls) {}
    ~PosixLineBackend() override { Close(); }
    PosixLineBackend(const PosixLineBackend&) = delete;
    PosixLineBackend& operator=(const PosixLineBackend&) = delete;

    // "/dev/ttyUSB0" is a path as it stands; any other name is looked up under /dev.
    static std::string DevicePath(const std::string& portName);

    bool Open(const std::string& portName) override;
    // From errno: ENOENT, ENODEV, ENXIO no such port; EACCES, EPERM permission denied; EBUSY and
    // a lock held elsewhere in use.
    PortOpenFailure LastOpenFailure() const override { return OpenFailure; }
    void Close() override;
    bool Purge() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;
    bool GetCts(bool& asserted) override;
    // Both lines with one TIOCMSET of the modem control bits the backend holds. The first
    // combined operation after an open first learns the port's other modem control bits with
    // one TIOCMGET, so that setting the whole register leaves them as they were.
    bool SetDtrRts(bool dtr, bool rts) override;

    bool IsOpen() const { return Fd >= 0; }

private:
    bool SetModemBit(int bit, bool on);

    PosixSyscalls& Sys;
    int Fd = -1;
    PortOpenFailure OpenFailure = PortOpenFailure::None;
    // The modem control bits as last set (DTR and RTS) or learned (the others), once known.
    int HeldModemBits = 0;
    bool ModemBitsKnown = false;
};
