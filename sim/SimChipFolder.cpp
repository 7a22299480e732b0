#include "sim/SimChipFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/FileRead.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimStateFile.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

std::optional<SimFileStamp> StampOf(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return SimFileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec,
                        static_cast<std::int64_t>(status.st_size)};
}

std::optional<SimFileStamp> StampOf(const std::filesystem::path& file)
{
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? StampOf(status) : std::nullopt;
}

// The whole file read through fd, from its start.
bool ReadAll(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Exists(const std::filesystem::path& file)
{
    struct stat status {};
    return stat(file.c_str(), &status) == 0;
}

// k of "<k>.chip" or "<k>.unplugged" (1 <= k <= MaxSimSockets), else 0.
int SocketNumberOf(const std::string& name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || name[0] == '0')
        return 0;
    const std::string kind = name.substr(dot);
    if (kind != ".chip" && kind != ".unplugged")
        return 0;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dot, number);
    if (error != std::errc() || end != name.data() + dot || number < 1 || number > MaxSimSockets)
        return 0;
    return number;
}

}  // namespace

SimSocket::SimSocket(std::filesystem::path chipFile, std::filesystem::path unpluggedFile)
    : ChipPath(std::move(chipFile)),
      UnpluggedPath(std::move(unpluggedFile)),
      EmptyPort(std::make_unique<SimulatorPort>(ChipClock))
{
}

SimSocket::~SimSocket()
{
    if (LineOpen)
        Close();
    HoldFile(-1);
}

const VirtualTarget* SimSocket::Chip() const { return ChipPort ? ChipPort->KeptChip() : nullptr; }

VirtualTarget& SimSocket::Current()
{
    // A loaded state file pins its chip: the device asked for does not matter.
    return ChipPort ? ChipPort->TargetFor({}, TDeviceParams{}) : EmptyPort->EmptySocket();
}

void SimSocket::HoldFile(int fd)
{
    if (HeldFile >= 0)
        close(HeldFile);
    HeldFile = fd;
    struct stat status {};
    LoadedFile = fd >= 0 && fstat(fd, &status) == 0 ? StampOf(status) : std::nullopt;
}

void SimSocket::LookAtChipFile()
{
    const std::optional<SimFileStamp> stamp = StampOf(ChipPath);
    if (stamp == LoadedFile)
        return;  // the same file (or still none)
    // Another file, or none: the chip in the socket is no longer the file's (it is not saved).
    if (LineOpen)
        Current().Close();
    ChipPort.reset();
    HoldFile(-1);
    Refused = false;
    if (stamp) {
        // Read through the descriptor that is then held: the stamp is of the file read.
        FileReadResult refusal;
        const int fd = OpenFileForReading(ChipPath, MaxDataFileBytes, refusal);
        std::string bytes;
        const bool read = fd >= 0 && ReadAll(fd, bytes);
        HoldFile(fd);
        auto port = std::make_unique<SimulatorPort>(ChipClock);
        if (read && port->LoadStateText(bytes)) {
            ChipPort = std::move(port);
            WritesSaved = Current().Counters().Writes;
        } else {
            Refused = refusal.Problem != FileReadProblem::Missing;
            if (!LoadedFile)
                LoadedFile = stamp;  // not opened: not looked at again until it changes
        }
    }
    if (LineOpen) {
        // The new chip finds the lines as the programmer holds them.
        VirtualTarget& chip = Current();
        chip.Open(PortName);
        if (Dtr || Rts)
            chip.SetDtrRts(Dtr, Rts);
    }
}

void SimSocket::SaveIfWritten()
{
    if (!ChipPort)
        return;
    const VirtualTarget* chip = ChipPort->KeptChip();
    if (!chip || chip->Counters().Writes == WritesSaved)
        return;
    // A file gone or replaced since: that chip was pulled out, and its file is no longer its own.
    if (StampOf(ChipPath) != LoadedFile)
        return;
    if (!ChipPort->SaveState(ChipPath))
        return;
    WritesSaved = chip->Counters().Writes;
    FileReadResult refusal;
    HoldFile(OpenFileForReading(ChipPath, MaxDataFileBytes, refusal));
}

bool SimSocket::AdapterPresent()
{
    if (Unplugged)
        return false;
    if (++OperationsSinceLook >= SimUnplugCheckInterval) {
        OperationsSinceLook = 0;
        Unplugged = Exists(UnpluggedPath);
    }
    return !Unplugged;
}

bool SimSocket::Open(const std::string& portName)
{
    if (LineOpen) {
        OpenFailure = PortOpenFailure::InUse;
        return false;
    }
    if (Exists(UnpluggedPath)) {
        OpenFailure = PortOpenFailure::NoSuchPort;
        return false;
    }
    LookAtChipFile();
    VirtualTarget& chip = Current();
    if (!chip.Open(portName)) {
        OpenFailure = chip.LastOpenFailure();
        return false;
    }
    OpenFailure = PortOpenFailure::None;
    PortName = portName;
    LineOpen = true;
    Unplugged = false;
    ResetHeld = Dtr = Rts = false;
    OperationsSinceLook = 0;
    return true;
}

void SimSocket::Close()
{
    if (!LineOpen)
        return;
    Current().Close();
    LineOpen = false;
    ResetHeld = false;
    SaveIfWritten();
}

bool SimSocket::Purge() { return LineOpen && AdapterPresent() && Current().Purge(); }

bool SimSocket::SetDtr(bool on)
{
    if (!LineOpen || !AdapterPresent() || !Current().SetDtr(on))
        return false;
    Dtr = on;
    return true;
}

bool SimSocket::SetRts(bool on)
{
    if (!LineOpen || !AdapterPresent() || !Current().SetRts(on))
        return false;
    Rts = on;
    return true;
}

bool SimSocket::SetDtrRts(bool dtr, bool rts)
{
    if (!LineOpen || !AdapterPresent() || !Current().SetDtrRts(dtr, rts))
        return false;
    Dtr = dtr;
    Rts = rts;
    return true;
}

bool SimSocket::SetBreak(bool on)
{
    if (!LineOpen || !AdapterPresent())
        return false;
    if (on && !ResetHeld)
        LookAtChipFile();
    if (!Current().SetBreak(on))
        return false;
    const bool released = ResetHeld && !on;
    ResetHeld = on;
    if (released)
        SaveIfWritten();
    return true;
}

bool SimSocket::GetCts(bool& asserted) { return LineOpen && AdapterPresent() && Current().GetCts(asserted); }

SimChipFolder::SimChipFolder(std::filesystem::path folder, int sockets) : Directory(std::move(folder))
{
    const int count = std::clamp(sockets, 1, MaxSimSockets);
    for (int number = 1; number <= count; ++number) {
        const std::string stem = std::to_string(number);
        Sockets.push_back(std::make_unique<SimSocket>(Directory / (stem + ".chip"), Directory / (stem + ".unplugged")));
    }
}

int SimChipFolder::SocketsIn(const std::filesystem::path& folder)
{
    int highest = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        highest = std::max(highest, SocketNumberOf(entries->path().filename().string()));
    return highest;
}

std::string SimChipFolder::PortName(int number) { return SimSocketPortPrefix + std::to_string(number); }

SimSocket* SimChipFolder::SocketForPort(const std::string& portName)
{
    for (int number = 1; number <= SocketCount(); ++number)
        if (portName == PortName(number))
            return &Socket(number);
    return nullptr;
}

std::optional<std::string> NewChipStateText(const std::string& chipName)
{
    const std::optional<ChipDescription> chip = FindCatalogueChip(chipName);
    if (!chip || !IsKeepableChipName(chip->Name))
        return std::nullopt;
    SimState state;
    state.ChipName = chip->Name;
    state.Fuses = chip->FuseDefaults;
    return FormatSimState(state);
}
