#include "sim/SimChipFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "sim/ChipCatalogue.h"
#include "sim/SimStateFile.h"
#include "sim/SimulatorPort.h"
#include "sim/UpdiStateFile.h"
#include "sim/VirtualTarget.h"

namespace {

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
}

bool SimSocket::RunChipOn(Clock& clock)
{
    if (LineOpen)
        return false;
    SaveIfWritten();
    ChipTime = &clock;
    EmptyPort = std::make_unique<SimulatorPort>(clock);
    // The chip is read again, to run on the new clock.
    ChipPort.reset();
    ChipPath.Forget();
    return true;
}

bool SimSocket::AdapterPulledOut() const { return Exists(UnpluggedPath); }

const VirtualTarget* SimSocket::Chip() const { return ChipPort ? ChipPort->KeptChip() : nullptr; }

VirtualTarget& SimSocket::Current()
{
    // A loaded state file pins its chip: the device asked for does not matter.
    return ChipPort ? ChipPort->TargetFor({}, TDeviceParams{}) : EmptyPort->EmptySocket();
}

void SimSocket::LookAtChipFile()
{
    if (!ChipPath.Changed())
        return;  // the same file (or still none)
    // Another file, or none: the chip in the socket is no longer the file's (it is not saved).
    if (LineOpen)
        Current().Close();
    ChipPort.reset();
    const SimChipFile::Taken file = ChipPath.Take();
    Refused = file.Refused;
    if (file.Bytes) {
        auto port = std::make_unique<SimulatorPort>(*ChipTime);
        if (port->LoadStateText(*file.Bytes)) {
            ChipPort = std::move(port);
            WritesSaved = Current().Counters().Writes;
        } else {
            Refused = true;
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
    if (ChipPath.WriteBack([this](const std::filesystem::path& file) { return ChipPort->SaveState(file); }))
        WritesSaved = chip->Counters().Writes;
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

int SimChipFolder::NumberOf(const SimSocket& socket) const
{
    for (std::size_t k = 0; k < Sockets.size(); ++k)
        if (Sockets[k].get() == &socket)
            return static_cast<int>(k) + 1;
    return 0;
}

std::optional<std::string> NewChipStateText(const std::string& chipName)
{
    const std::optional<ChipDescription> chip = FindCatalogueChip(chipName);
    if (!chip)
        return NewUpdiChipStateText(chipName);
    if (!IsKeepableChipName(chip->Name))
        return std::nullopt;
    SimState state;
    state.ChipName = chip->Name;
    state.Fuses = chip->FuseDefaults;
    return FormatSimState(state);
}
