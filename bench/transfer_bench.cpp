// Figures of whole memory transfers through the real command sequences, printed (not asserted),
// each run twice, the classic sequence beside fast transfers: a default Program and a Verify of
// a full random ATmega328P image, a Read of a full ATmega2560, and the cost of single
// instructions against the virtual chip. Everything runs on the "Simulator" port over a virtual
// clock, so no serial device is touched and the pauses the programmer asks for are counted
// instead of slept. Each run is also checked (results, chip contents, and for the chip: no
// instruction lost while busy, no line operation out of order), so a figure from a run that went
// wrong is marked as such rather than trusted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/RandomBytes.h"
#include "commands/Commands.h"
#include "device/DeviceFiles.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "isp/IspInstructions.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

// What one run cost, and whether it did what it should.
struct Figures {
    std::uint64_t LineOperations = 0;
    std::uint64_t Instructions = 0;
    std::int64_t PausedMs = 0;
    double WallSeconds = 0;
    bool Ok = false;
};

// One benchmark world: a virtual clock shared by the program and the chips, and the chips of
// the Simulator port. Each way of transferring gets a world of its own, so that the second run
// starts from the same chip as the first.
class World {
public:
    World() : Port(TheClock) {
        SetProgramClock(&TheClock);
        // Only the simulator answers; every other name fails to open, so no tty is ever tried.
        SerialLine.SetBackendResolver([this](const std::string& name) -> LineBackend* {
            return name == SimulatorPortName ? &Port.TargetFor(Device, DeviceParams) : nullptr;
        });
    }
    ~World() {
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
    }

    // Makes a device of the catalogue the selected device with fresh images; the chip for it, or
    // nullptr when the catalogue lacks it.
    VirtualTarget* Select(const DeviceCatalogue& devices, const std::string& device) {
        const CatalogueDevice* found = devices.Find(device);
        if (!found || !found->Record.Isp) return nullptr;
        DeviceParams = *found->Record.Isp;
        Device = device;
        AllocateImages();
        return &Port.TargetFor(device, DeviceParams);
    }

    // Runs step and measures it; ok tells whether it did what it should.
    Figures Measure(const std::function<bool()>& step) {
        Figures figures;
        const auto operations = SerialLine.LineOperations();
        const auto instructions = InstructionsSent(Host.Session());
        const auto slept = TheClock.TotalSleptMs();
        const auto start = std::chrono::steady_clock::now();
        figures.Ok = step();
        figures.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.LineOperations = SerialLine.LineOperations() - operations;
        figures.Instructions = InstructionsSent(Host.Session()) - instructions;
        figures.PausedMs = TheClock.TotalSleptMs() - slept;
        return figures;
    }

    BenchHost Host{SimulatorPortName};

private:
    VirtualClock TheClock;
    SimulatorPort Port;
    std::string Device;
};

// The chip took every instruction in order and lost none to a busy period.
bool ChipClean(const VirtualTarget& chip) {
    return chip.Counters().OrderViolations == 0 && chip.Counters().LostWrites == 0;
}

// "3.03x", or "-" where there is nothing to compare.
std::string Ratio(double classic, double fast) {
    if (fast <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.2fx", classic / fast);
    return text;
}

void PrintRow(const char* label, const Figures& classic, const Figures& fast) {
    std::printf("%-30s %12llu %12llu %7s %10lld %8lld %8s %11llu %9llu %7.3f %7.3f  %s %s\n", label,
                static_cast<unsigned long long>(classic.LineOperations),
                static_cast<unsigned long long>(fast.LineOperations),
                Ratio(static_cast<double>(classic.LineOperations), static_cast<double>(fast.LineOperations)).c_str(),
                static_cast<long long>(classic.PausedMs), static_cast<long long>(fast.PausedMs),
                Ratio(static_cast<double>(classic.PausedMs), static_cast<double>(fast.PausedMs)).c_str(),
                static_cast<unsigned long long>(classic.Instructions),
                static_cast<unsigned long long>(fast.Instructions), classic.WallSeconds, fast.WallSeconds,
                classic.Ok ? "ok" : "MISMATCH", fast.Ok ? "ok" : "MISMATCH");
}

void PrintHeader() {
    std::printf("%-30s %12s %12s %7s %10s %8s %8s %11s %9s %7s %7s  %s\n", "", "line ops", "", "", "paused ms", "",
                "", "instructions", "", "wall s", "", "check");
    std::printf("%-30s %12s %12s %7s %10s %8s %8s %11s %9s %7s %7s  %s\n", "run", "classic", "fast", "ratio",
                "classic", "fast", "ratio", "classic", "fast", "classic", "fast", "classic fast");
}

struct ProgramVerifyFigures {
    Figures Program;
    Figures Verify;
};

ProgramVerifyFigures ProgramAndVerify(const DeviceCatalogue& devices, bool fast) {
    World world;
    world.Host.Fast = fast;
    ProgramVerifyFigures figures;
    VirtualTarget* chip = world.Select(devices, "ATmega328P");
    if (chip == nullptr) return figures;
    const auto code = RandomBytes(CodeBuffer.size(), 1);
    const auto data = RandomBytes(DataBuffer.size(), 2);
    CodeBuffer = code;
    DataBuffer = data;
    figures.Program = world.Measure([&] {
        return ProgramCommand(world.Host).Message == "Program End" && chip->Flash() == code &&
               chip->Eeprom() == data && ChipClean(*chip);
    });
    figures.Verify = world.Measure([&] { return VerifyCommand(world.Host).Message == "Verify OK" && ChipClean(*chip); });
    return figures;
}

Figures Read(const DeviceCatalogue& devices, bool fast) {
    World world;
    world.Host.Fast = fast;
    VirtualTarget* chip = world.Select(devices, "ATmega2560");
    if (chip == nullptr) return {};
    // Random contents straight into the chip: the figures are those of the Read alone.
    chip->Flash() = RandomBytes(chip->Flash().size(), 3);
    chip->Eeprom() = RandomBytes(chip->Eeprom().size(), 4);
    return world.Measure([&] {
        const CommandOutcome outcome = ReadCommand(world.Host);
        return outcome.Succeeded && CodeBuffer == chip->Flash() && DataBuffer == chip->Eeprom() && ChipClean(*chip);
    });
}

// 10,000 ReadDataByte in one stay in programming mode: the cost of one instruction against the
// virtual chip, pin model included.
Figures SingleInstructions(const DeviceCatalogue& devices, bool fast) {
    constexpr int Count = 10'000;
    World world;
    world.Host.Fast = fast;
    VirtualTarget* chip = world.Select(devices, "ATmega328P");
    if (chip == nullptr || !EnterProgramming(world.Host)) return {};
    chip->Eeprom() = RandomBytes(chip->Eeprom().size(), 5);
    Figures figures = world.Measure([&] {
        bool same = true;
        for (int k = 0; k < Count; ++k) {
            const int address = k % static_cast<int>(chip->Eeprom().size());
            same = (ReadDataByte(world.Host, address) == chip->Eeprom()[static_cast<std::size_t>(address)]) && same;
        }
        return same && ChipClean(*chip);
    });
    LeaveProgramming(world.Host);
    figures.Ok = figures.Ok && figures.Instructions == Count;
    return figures;
}

}  // namespace

int main() {
    // The shipped device file alone: a user's devices on this machine must not change the figures.
    const std::filesystem::path resources = std::filesystem::path(PELORIX_SOURCE_DIR) / "resources";
    const DeviceCatalogue devices = LoadDeviceCatalogue({resources / "Device.ini", {}, resources / "FuseBits.ini"});
    for (const char* device : {"ATmega328P", "ATmega2560"}) {
        if (!devices.Find(device)) {
            std::printf("%s: missing from %s\n", device, devices.BaseFile().c_str());
            return 1;
        }
    }
    std::printf("ATmega328P: 32768 bytes flash, 1024 bytes EEPROM, random; ATmega2560: 262144 bytes flash, "
                "4096 bytes EEPROM, random\n\n");
    PrintHeader();
    const ProgramVerifyFigures classic = ProgramAndVerify(devices, false);
    const ProgramVerifyFigures fast = ProgramAndVerify(devices, true);
    PrintRow("ATmega328P Program (default)", classic.Program, fast.Program);
    PrintRow("ATmega328P Verify", classic.Verify, fast.Verify);
    PrintRow("ATmega2560 Read", Read(devices, false), Read(devices, true));
    PrintRow("10,000 ReadDataByte", SingleInstructions(devices, false), SingleInstructions(devices, true));

    ReleaseImages();
    return 0;
}
