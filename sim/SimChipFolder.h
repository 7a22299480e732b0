#pragma once
// Simulated adapters for production runs: N sockets, each a line backend with a chip of its
// own, kept as state files in one folder (sim/SimStateFile.h gives their form). Tests, and users
// without hardware, plug chips in and pull them out by making and removing files:
//
//   DIR/<k>.chip        the chip in socket k ("Simulator k", k from 1). A file that appears is a
//                       chip plugged in; one that goes is a chip pulled out (the socket is then
//                       empty: nothing answers). A file that "chip none" fills is an empty socket.
//   DIR/<k>.unplugged   socket k's adapter is pulled out of the USB port: Open fails as for a
//                       missing port, and a line in use fails every operation from the moment
//                       it sees the file (within SimUnplugCheckInterval operations), as a pulled
//                       adapter's I/O errors do, until it is closed.
//
// The socket reads its chip file at Open and each time reset is asserted (a programmer's every
// conversation with a chip begins so; a worker that keeps its port open while it polls for a
// chip still sees one plugged in). A file it has not seen before (a new one, or one replaced)
// is a new chip. The chip is written back to its file, when something wrote to it, each time
// reset is released and at Close, so that a test reads what a run wrote (serial numbers) as
// soon as the chip was let go; a chip whose file has gone or was replaced meanwhile is not
// written (it was pulled out). Writes go through a temporary file and a rename, so a test that
// reads the file sees a whole chip; a test that plugs a chip in should write its file the same
// way (platform/FileReplacement.h). A file that is no state file leaves the socket empty.
//
// A socket is the line of a bit-bang programmer. Programmers of the other kinds reach its chip
// through a simulated adapter of their own (sim/SimSocketAdapter.h): a USBasp or an Arduino
// running the ISP sketch on the socket's pins, or, for a UPDI part kept in the file's UPDI form
// (sim/UpdiStateFile.h), a SerialUPDI adapter on the file itself.
//
// Each socket runs on a virtual clock of its own (a worker's pauses and its chip's write times
// pass on it), and shares nothing that changes with any other: sockets may be driven from
// threads of their own at once. One socket is for one thread at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/LineBackend.h"
#include "platform/Clock.h"
#include "sim/SimChipFile.h"

class SimulatorPort;
class VirtualTarget;

// The port name of socket k: "Simulator k".
inline constexpr const char* SimSocketPortPrefix = "Simulator ";
// The most sockets a folder can have.
inline constexpr int MaxSimSockets = 64;
// How many line operations a socket makes between two looks for its ".unplugged" file: often
// enough that a pulled adapter stops a transfer within a page, seldom enough to cost nothing.
inline constexpr std::uint64_t SimUnplugCheckInterval = 256;

class SimSocket final : public LineBackend {
public:
    SimSocket(std::filesystem::path chipFile, std::filesystem::path unpluggedFile);
    ~SimSocket() override;
    SimSocket(const SimSocket&) = delete;
    SimSocket& operator=(const SimSocket&) = delete;

    bool Open(const std::string& portName) override;
    PortOpenFailure LastOpenFailure() const override { return OpenFailure; }
    void Close() override;
    bool Purge() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;
    bool GetCts(bool& asserted) override;
    bool SetDtrRts(bool dtr, bool rts) override;

    // The clock of the socket: a worker on this socket pauses on it, and its chip runs on it
    // unless RunChipOn gave another.
    VirtualClock& SocketClock() { return ChipClock; }
    // The chip runs on clock from now on (a programmer with a clock of its own drives the
    // socket's pins, as an Arduino's sketch does); the chip in the socket is read from its file
    // again. False, and nothing changed, while the line is open.
    bool RunChipOn(Clock& clock);
    const std::filesystem::path& ChipFile() const { return ChipPath.Path(); }
    const std::filesystem::path& UnpluggedFile() const { return UnpluggedPath; }
    // Whether the socket's adapter has been pulled out of its USB port (its ".unplugged" file is
    // there), for a simulated programmer of another kind on the socket.
    bool AdapterPulledOut() const;
    // The chip in the socket as last seen (nullptr while empty), for tests.
    const VirtualTarget* Chip() const;
    // True when the chip file last looked at could not be read as a state file.
    bool ChipFileRefused() const { return Refused; }

private:
    // Looks at the chip file and puts what it holds in the socket (closing the chip it replaces
    // and opening the new one while the line is open).
    void LookAtChipFile();
    void SaveIfWritten();
    // False once the adapter is pulled out (its file seen), for every operation till Close.
    bool AdapterPresent();
    VirtualTarget& Current();

    SimChipFile ChipPath;
    std::filesystem::path UnpluggedPath;
    VirtualClock ChipClock;
    Clock* ChipTime = &ChipClock;               // the clock the chip runs on
    std::unique_ptr<SimulatorPort> EmptyPort;  // gives the empty socket
    std::unique_ptr<SimulatorPort> ChipPort;   // holds the chip loaded from the file; null while empty
    std::uint64_t WritesSaved = 0;
    bool Refused = false;

    std::string PortName;
    bool LineOpen = false;
    bool Unplugged = false;
    bool ResetHeld = false;
    bool Dtr = false;
    bool Rts = false;
    std::uint64_t OperationsSinceLook = 0;
    PortOpenFailure OpenFailure = PortOpenFailure::None;
};

class SimChipFolder {
public:
    // sockets: 1 to MaxSimSockets (fewer or more are cut to that range).
    SimChipFolder(std::filesystem::path folder, int sockets);

    // The sockets a folder names: the highest k of the files <k>.chip and <k>.unplugged in it
    // (sockets below it without a file are empty); 0 when it holds none, or is no folder. This is
    // how "--sim-chips DIR" counts its sockets: put a file for the last one, "chip none" for an
    // empty socket.
    static int SocketsIn(const std::filesystem::path& folder);

    const std::filesystem::path& Folder() const { return Directory; }
    int SocketCount() const { return static_cast<int>(Sockets.size()); }
    // Socket k, 1 <= k <= SocketCount().
    SimSocket& Socket(int number) { return *Sockets.at(static_cast<std::size_t>(number - 1)); }
    // "Simulator k".
    static std::string PortName(int number);
    // The socket whose port name this is ("Simulator 3"), or nullptr.
    SimSocket* SocketForPort(const std::string& portName);
    // The number k of a socket of the folder; 0 for another.
    int NumberOf(const SimSocket& socket) const;

private:
    std::filesystem::path Directory;
    std::vector<std::unique_ptr<SimSocket>> Sockets;
};

// The state file text of a new chip of that name (erased, factory fuses, unlocked), to plug into
// a socket: a catalogue chip's (sim/SimStateFile.h), or a UPDI part's (sim/UpdiStateFile.h);
// nothing for a chip neither knows.
std::optional<std::string> NewChipStateText(const std::string& chipName);
