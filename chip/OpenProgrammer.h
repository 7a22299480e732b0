#pragma once
// The one place that turns the user's choice of programmer (its kind and port) into the chip
// access of a session. Front ends and production workers call it; nothing else makes a
// programmer.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chip/Programmer.h"
#include "chip/ProgrammerKind.h"

class Clock;
class SimSocketAdapter;
class SimulatedProgrammers;
struct DeviceRecord;
class LineBackend;
class ProgrammingSession;

// What a programmer is opened with besides its kind and port.
struct ProgrammerEnvironment {
    // A bit-bang programmer drives the program-wide SerialLine (the window's, and pelorix-cli's,
    // which has one chip per run); else a line of its own.
    bool ProgramWideLine = false;
    // The Simulator's lines: the backend of a name they serve, nullptr for any other.
    std::function<LineBackend*(const std::string& portName)> SimulatedLines;
    // A line backend to use for every name (a production worker's simulated socket).
    LineBackend* FixedLine = nullptr;
    // The clock of the session's waits (nullptr: the program clock).
    Clock* SessionClock = nullptr;
    // The rate of a programmer on a serial port (an Arduino as ISP, SerialUPDI); 0 for its own.
    int Baud = 0;
    // The Simulator's other programmers (chip/SimulatedProgrammers.h), for their ports; none
    // when nullptr.
    SimulatedProgrammers* Simulated = nullptr;
    // The part in the simulated SerialUPDI socket when the session has no device record to name
    // it (a detection): the device the front end has selected; empty for none.
    std::string SimulatedUpdiPart;
    // Where a programmer reads what the system tells of its adapter without opening it (a serial
    // adapter's latency timer): "/sys" but for tests.
    std::filesystem::path SysfsRoot = "/sys";
    // A simulated socket of a production run reached through a programmer of another kind than
    // the bit-bang line (sim/SimSocketAdapter.h): the USBasp, the Arduino or the SerialUPDI
    // adapter of that kind opens it, whatever the port's name. It must be of the kind opened.
    SimSocketAdapter* SimulatedSocket = nullptr;
};

inline constexpr const char* UpdiNeedsSerialUpdiMessage =
    "This device is programmed through UPDI: choose the SerialUPDI programmer";
inline constexpr const char* IspNotThroughSerialUpdiMessage =
    "This device is programmed with the serial programming instructions: SerialUPDI does not reach it";

// Why a kind of programmer cannot reach a device (a UPDI part on an ISP programmer, or the other
// way round), in English; nothing when it can. The front ends say it before a command: the
// programmer itself would only refuse every operation.
std::optional<std::string> ProgrammerMismatch(ProgrammerKind kind, const DeviceRecord* device);

// The programmer of that kind for session, made its chip access (session.Chip()) for the
// programmer's life. The port is the one the programmer is meant for; a programmer that reads
// the port at each entry into programming mode (the bit-bang line reads its host's) takes it
// from there. A SerialUPDI programmer for a session without a device record reaches whatever
// UPDI part is on the line, only to read its signature: how a detection finds it.
std::unique_ptr<Programmer> OpenProgrammer(ProgrammerKind kind, const std::string& port, ProgrammingSession& session,
                                           const ProgrammerEnvironment& environment);
