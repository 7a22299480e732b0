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

class SimulatorPort;
class VirtualTarget;

// The port name of socket k: "Simulator k".
inline constexpr const char* SimSocketPortPrefix = "Simulator ";
// The most sockets a folder can have.
inline constexpr int MaxSimSockets = 64;
// How many line operations a socket makes between two looks for its ".unplugged" file: often
// enough that a pulled adapter stops a transfer within a page, seldom enough to cost nothing.
inline constexpr std::uint64_t SimUnplugCheckInterval = 256;

// A file as stat saw it: a file made anew or renamed into place is another inode (SimSocket
// holds the one it read open, so that the number is not given to the next file), and one
// rewritten in place has another time or size.
struct SimFileStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t Size = 0;
    bool operator==(const SimFileStamp&) const = default;
};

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

    // The clock this socket's chip runs on; a worker on this socket pauses on it.
    VirtualClock& SocketClock() { return ChipClock; }
    const std::filesystem::path& ChipFile() const { return ChipPath; }
    // The chip in the socket as last seen (nullptr while empty), for tests.
    const VirtualTarget* Chip() const;
    // True when the chip file last looked at could not be read as a state file.
    bool ChipFileRefused() const { return Refused; }

private:
    // Looks at the chip file and puts what it holds in the socket (closing the chip it replaces
    // and opening the new one while the line is open).
    void LookAtChipFile();
    void SaveIfWritten();
    // Keeps fd (the chip file as read or written; -1 for none) open, and its stamp.
    void HoldFile(int fd);
    // False once the adapter is pulled out (its file seen), for every operation till Close.
    bool AdapterPresent();
    VirtualTarget& Current();

    std::filesystem::path ChipPath;
    std::filesystem::path UnpluggedPath;
    VirtualClock ChipClock;
    std::unique_ptr<SimulatorPort> EmptyPort;  // gives the empty socket
    std::unique_ptr<SimulatorPort> ChipPort;   // holds the chip loaded from the file; null while empty
    // The chip file as loaded or last written, held open: while it is, no new file can get its
    // inode, so a chip pulled out and another plugged in within one tick of the file clock still
    // shows as another file.
    int HeldFile = -1;
    std::optional<SimFileStamp> LoadedFile;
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

private:
    std::filesystem::path Directory;
    std::vector<std::unique_ptr<SimSocket>> Sockets;
};

// The state file text of a new catalogue chip of that name (erased, factory fuses, unlocked), to
// plug into a socket; nothing for a chip the catalogue lacks.
std::optional<std::string> NewChipStateText(const std::string& chipName);
