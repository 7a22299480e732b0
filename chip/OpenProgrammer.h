#pragma once
// The one place that turns the user's choice of programmer (its kind and port) into the chip
// access of a session. Front ends and production workers call it; nothing else makes a
// programmer.
#include <functional>
#include <memory>
#include <string>

#include "chip/Programmer.h"
#include "chip/ProgrammerKind.h"

class Clock;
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
};

// The programmer of that kind for session, made its chip access (session.Chip()) for the
// programmer's life. The port is the one the programmer is meant for; a programmer that reads
// the port at each entry into programming mode (the bit-bang line reads its host's) takes it
// from there.
std::unique_ptr<Programmer> OpenProgrammer(ProgrammerKind kind, const std::string& port, ProgrammingSession& session,
                                           const ProgrammerEnvironment& environment);
