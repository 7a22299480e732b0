#include "sim/SimulatorPort.h"

#include <algorithm>
#include <cctype>

#include "platform/FileRead.h"
#include "platform/FileReplacement.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimStateFile.h"
#include "sim/VirtualTarget.h"

namespace {

std::string LowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::unique_ptr<VirtualTarget> MakeEmptySocket(Clock& clock) {
    ChipDescription nothing;
    nothing.Name = NoChipName;
    auto socket = std::make_unique<VirtualTarget>(nothing, clock);
    socket->SetAbsent(true);
    return socket;
}

}  // namespace

SimulatorPort::SimulatorPort(Clock& clock) : TargetClock(clock) {}

SimulatorPort::~SimulatorPort() = default;

VirtualTarget& SimulatorPort::TargetFor(const std::string& deviceName, const TDeviceParams& params) {
    if (PinnedTarget) {
        LastUsed = PinnedTarget.get();
        return *PinnedTarget;
    }
    std::unique_ptr<VirtualTarget>& target = Targets[LowerCased(deviceName)];
    if (!target) {
        if (std::optional<ChipDescription> chip = FindCatalogueChip(deviceName)) {
            target = std::make_unique<VirtualTarget>(*chip, TargetClock);
        } else {
            target = std::make_unique<VirtualTarget>(ChipFromDeviceParams(deviceName, params), TargetClock);
            ModelledOn[target.get()] = params;
        }
    }
    LastUsed = target.get();
    if (HoldsOneChip) {
        // Every device from now on gets this chip; the map keeps no second owner of it.
        PinnedTarget = std::move(target);
        Targets.erase(LowerCased(deviceName));
    }
    return *LastUsed;
}

VirtualTarget& SimulatorPort::EmptySocket() {
    if (!NoChip) NoChip = MakeEmptySocket(TargetClock);
    return *NoChip;
}

bool SimulatorPort::LoadState(const std::filesystem::path& file) {
    const FileReadResult read = ReadWholeFile(file);
    if (read.Problem == FileReadProblem::Missing) return true;
    return read.Problem == FileReadProblem::None && LoadStateText(read.Bytes);
}

bool SimulatorPort::LoadStateText(const std::string& text) {
    std::optional<SimState> state = ParseSimState(text);
    if (!state) return false;
    if (state->ChipName == NoChipName) {
        if (PinnedTarget) ModelledOn.erase(PinnedTarget.get());
        PinnedTarget = MakeEmptySocket(TargetClock);
        LastUsed = PinnedTarget.get();
        return true;
    }
    std::optional<ChipDescription> chip;
    if (state->Params)
        chip = ChipFromDeviceParams(state->ChipName, *state->Params);
    else
        chip = FindCatalogueChip(state->ChipName);
    if (!chip) return false;

    auto target = std::make_unique<VirtualTarget>(*chip, TargetClock);
    if (!ApplyBlocks(state->Flash, target->Flash()) || !ApplyBlocks(state->Eeprom, target->Eeprom()))
        return false;
    target->Fuses() = state->Fuses;
    target->LockBits() = state->Lock;

    if (state->Params) ModelledOn[target.get()] = *state->Params;
    if (PinnedTarget) ModelledOn.erase(PinnedTarget.get());
    PinnedTarget = std::move(target);
    LastUsed = PinnedTarget.get();
    return true;
}

bool SimulatorPort::SaveState(const std::filesystem::path& file) const {
    if (!LastUsed) return true;  // no chip was ever used: nothing to keep
    const VirtualTarget& target = *LastUsed;
    // A chip the file could not give back is not written: a later run would refuse the file.
    if (!IsKeepableChipName(target.Chip().Name)) return false;
    SimState state;
    state.ChipName = target.IsAbsent() ? std::string(NoChipName) : target.Chip().Name;
    if (auto modelled = ModelledOn.find(LastUsed); modelled != ModelledOn.end()) state.Params = modelled->second;
    state.Fuses = target.Fuses();
    state.Lock = target.LockBits();
    state.Flash = ProgrammedBlocks(target.Flash());
    state.Eeprom = ProgrammedBlocks(target.Eeprom());

    // Written beside the file and renamed over it, so a failed write never leaves half a chip.
    return ReplaceFileContents(file, FormatSimState(state)).Ok();
}
