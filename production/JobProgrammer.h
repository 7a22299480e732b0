#pragma once
// The programmer a production job runs each port with. A port name does not say whether a tty is
// the bit-bang cable, an Arduino as ISP or a SerialUPDI adapter, so the job says it:
//
//   [Job]
//   Programmer=arduino-isp                every port's kind, by the names `pelorix-cli
//                                         programmers` lists (without it: what each port's name
//                                         implies, the serial cable for a tty)
//   Baud=57600                            the rate of a kind on a serial port (without it: the
//                                         kind's own)
//   Programmer./dev/ttyUSB0=serialupdi    one port's own kind and rate, where the ports of a
//   Baud./dev/ttyUSB0=230400              bench differ; the port as the run names it
//
// pelorix-cli's -c and -b name the kind and rate of every port of one run, over the job's.
#include <optional>
#include <string>
#include <vector>

#include "chip/ProgrammerKind.h"

// One port's own programmer, as the job gives it.
struct JobPortProgrammer {
    std::string Port;  // as the job's key spells it
    std::optional<ProgrammerKind> Kind;
    std::optional<int> Baud;
};

struct JobProgrammerSettings {
    std::optional<ProgrammerKind> Kind;  // Programmer=
    std::optional<int> Baud;             // Baud=
    std::vector<JobPortProgrammer> Ports;

    // The entry of port, where the job gives it one (the port compared as the run names it).
    const JobPortProgrammer* Port(const std::string& portName) const;
};

// A port's programmer in a run: the run's kind (pelorix-cli -c) where it names one, else the
// port's own in the job, the job's, and what the port's name implies; the rate likewise, 0 for
// the kind's own.
struct PortProgrammer {
    ProgrammerKind Kind = ProgrammerKind::SerialCable;
    int Baud = 0;
    // Where the kind came from: the run (-c), the job, or the port's name.
    bool KindGiven = false;
    bool BaudGiven = false;
};
PortProgrammer ProgrammerOfPort(const JobProgrammerSettings& job, const std::string& port,
                                std::optional<ProgrammerKind> runKind, std::optional<int> runBaud);

// Why a port cannot be run with a kind (English, a message constant), nothing when it can: an
// FTDI adapter's name is its bit-bang, a USBasp's name a USBasp, and neither kind takes another
// port; a simulated socket serves every kind.
const char* PortKindMismatch(ProgrammerKind kind, const std::string& port, bool simulatedSocket);
// Why a rate cannot go with a kind: the kinds without a serial port take none.
const char* BaudKindMismatch(ProgrammerKind kind);

inline constexpr const char* PortIsFtdiAdapterMessage = "This port is an FTDI adapter: its programmer is ftdi";
inline constexpr const char* PortIsUsbAspMessage = "This port is a USBasp: its programmer is usbasp";
inline constexpr const char* FtdiNeedsAdapterMessage =
    "The ftdi programmer takes an FTDI adapter as the port list names it";
inline constexpr const char* UsbAspNeedsUsbAspMessage =
    "The usbasp programmer takes usb, usb:SERIAL or a USBasp as the port list names it";
inline constexpr const char* BaudNotForKindMessage =
    "This programmer takes no baud rate: a rate is for arduino-isp and serialupdi";
