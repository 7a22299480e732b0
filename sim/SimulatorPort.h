#pragma once
// The "Simulator" port: a virtual AVR chip on the line, for users without hardware and for
// every test. It emulates the catalogue chip whose name matches the selected device (without
// regard to case), or, for a device the catalogue lacks, a chip modelled on its DeviceParams.
// Each chip's memories last as long as the SimulatorPort.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "device/DeviceParams.h"
#include "line/LineBackend.h"

class Clock;
class VirtualTarget;

inline constexpr const char* SimulatorPortName = "Simulator";
// The Simulator with nothing in the socket: no chip answers, so that what the program says of a
// chip it cannot reach can be seen and tried.
inline constexpr const char* SimulatorNoChipPortName = "Simulator (no chip)";

class SimulatorPort {
public:
    // clock: the clock the chip's write and erase times run on (the program clock).
    explicit SimulatorPort(Clock& clock);
    ~SimulatorPort();

    // The line backend of the chip for this device, created on first use.
    VirtualTarget& TargetFor(const std::string& deviceName, const TDeviceParams& params);
    // The line backend of the "Simulator (no chip)" port: an empty socket.
    VirtualTarget& EmptySocket();

    // Keeps one chip in a file between runs: which chip it is, memories, fuses, lock bits; or an
    // empty socket, which then stays on the line whatever device is selected.
    // Load: false when the file exists but cannot be read as a state file; a missing file
    // leaves the port empty and returns true. A loaded chip stays that chip whatever device
    // is selected later (a wrong device then fails its signature check).
    // Save keeps the chip last handed out by TargetFor (or loaded); with none it writes nothing
    // and returns true; a chip whose name the file cannot keep (IsKeepableChipName) is not
    // written (false). The format is in sim/SimStateFile.h.
    // A file that cannot be a state file (a folder, a device, more than 16 MiB) is refused
    // unread. Save replaces the file whole through a temporary file (a link is written through).
    bool LoadState(const std::filesystem::path& file);
    bool SaveState(const std::filesystem::path& file) const;
    // Load from the text of a state file already read.
    bool LoadStateText(const std::string& text);

    // From now on the port holds one chip, as a state file does: the chip loaded, or else the
    // first one TargetFor hands out, stays on the line whatever device is selected later.
    void HoldOneChip() { HoldsOneChip = true; }
    // The chip SaveState keeps; nothing before a chip was used or loaded.
    const VirtualTarget* KeptChip() const { return LastUsed; }

private:
    Clock& TargetClock;
    std::map<std::string, std::unique_ptr<VirtualTarget>> Targets;  // by lower-cased name
    std::unique_ptr<VirtualTarget> PinnedTarget;  // the chip of a loaded state file
    std::unique_ptr<VirtualTarget> NoChip;        // the "Simulator (no chip)" port's socket
    // The Device.ini records of the chips modelled on one (not in the catalogue), so that a
    // state file can rebuild them.
    std::map<const VirtualTarget*, TDeviceParams> ModelledOn;
    VirtualTarget* LastUsed = nullptr;  // the chip SaveState keeps
    bool HoldsOneChip = false;
};
