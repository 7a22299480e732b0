#pragma once
// The "Simulator" port for one run of pelorix-cli: the simulated chip on the serial line, kept
// in a state file between runs when asked to.
//
// While it exists, a virtual clock is the program clock and the chip's clock: the chip's write
// and erase times and the link's pauses then pass without real waiting, so a script runs
// against the simulator in a moment. The chip's time is simulated anyway; nothing real waits on it.
#include <filesystem>
#include <string>

#include "device/DeviceParams.h"
#include "platform/Clock.h"
#include "sim/SimulatorPort.h"

class SimulatedLine {
public:
    SimulatedLine();
    ~SimulatedLine();
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    // False when the file exists but is not a state file; a missing file means a new chip.
    bool LoadState(const std::filesystem::path& file) { return Port.LoadState(file); }
    bool SaveState(const std::filesystem::path& file) const { return Port.SaveState(file); }

    // Puts the chip for the selected device on the line (a loaded chip stays that chip).
    void Attach(const std::string& deviceName, const TDeviceParams& params);

private:
    VirtualClock ChipClock;
    SimulatorPort Port;
};
