#pragma once
// The "Simulator" port for one run of pelorix-cli: the simulated chip on the serial line, kept
// in a state file between runs when asked to.
//
// While it exists, a virtual clock is the program clock and the chip's clock: the chip's write
// and erase times and the link's pauses then pass without real waiting, so a script runs
// against the simulator in a moment. The chip's time is simulated anyway; nothing real waits on it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "device/DeviceParams.h"
#include "platform/Clock.h"
#include "sim/SimStateKeeper.h"
#include "sim/SimulatorPort.h"

class LineBackend;

class SimulatedLine {
public:
    SimulatedLine();
    ~SimulatedLine();
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    // Keeps the chip in file: holds the file's lock from now until this line is destroyed, and
    // loads the chip kept there (a missing file means a new chip). A run waits while another
    // program holds the file, as patience says: a script's runs on one file take turns.
    std::optional<StateFileRefusal> OpenStateFile(const std::filesystem::path& file, const LockPatience& patience);
    // True when the state file did not exist yet: the run makes its chip.
    bool StateFileIsNew() const { return StateFile.OpenedMissing(); }
    // Writes the chip to the state file: a new chip always (it lasts from its first run on), a
    // chip loaded from the file when the run wrote to it (a run that only read the chip leaves
    // the file as it was); false when that fails.
    bool SaveStateFile();

    // Puts the chip for the selected device on router's port portName (a loaded chip stays that
    // chip); on the "Simulator (no chip)" port, an empty socket. The line routed there must be
    // closed before this goes.
    // The simulated lines, as a programmer's environment takes them.
    std::function<LineBackend*(const std::string&)> Attach(const std::string& portName, const std::string& deviceName,
                                                           const TDeviceParams& params);

    // The Simulator's chips and the clock they run on, for the simulated programmers beside it.
    SimulatorPort& Chips() { return Port; }
    VirtualClock& Clock() { return ChipClock; }

private:
    VirtualClock ChipClock;
    SimulatorPort Port;
    SimStateKeeper StateFile{Port};
};
