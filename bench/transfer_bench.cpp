// Figures of whole memory transfers through the real command sequences, printed (not asserted):
// a default Program and a Verify of a full random ATmega328P image, a Read of a full ATmega2560,
// and the cost of single instructions against the virtual chip. Everything runs on the
// "Simulator" port over a virtual clock, so no serial device is touched and the pauses the
// programmer asks for are counted instead of slept. Each run is also checked, so a figure from
// a run that went wrong is marked as such rather than trusted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "link/IspInstructions.h"
#include "link/ProgrammerHost.h"
#include "link/SerialLine.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

namespace {

// The window as a benchmark needs it: default options, empty fuse boxes, nothing shown.
struct BenchHost final : ProgrammerHost {
    bool IsEnabled = true;
    std::string ComPortText() const override { return SimulatorPortName; }
    bool Enabled() const override { return IsEnabled; }
    void SetEnabled(bool enabled) override { IsEnabled = enabled; }
    void SetProgLbl(const std::string&) override {}
    void SetProgBarMax(int) override {}
    void SetProgBarPosition(int) override {}
    void ProcessMessages() override {}
    void SetModeLbl(const std::string&) override {}
    std::string Translate(const std::string& english) override { return english; }
    ProgramSettings Options() const override { return ProgramSettings{}; }
    std::string FuseText(int) const override { return ""; }
};

// Counters at the start of a measured step; Print gives what the step cost.
class Measure {
public:
    explicit Measure(const VirtualClock& clock)
        : TheClock(clock), Operations(SerialLine.LineOperations()), Instructions(InstructionsSent()),
          SleptMs(clock.TotalSleptMs()), Start(std::chrono::steady_clock::now()) {}

    void Print(const char* label, bool ok) const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        std::printf("%-34s %12llu line ops %9llu instructions %9lld ms paused %9.3f s wall  %s\n", label,
                    static_cast<unsigned long long>(SerialLine.LineOperations() - Operations),
                    static_cast<unsigned long long>(InstructionsSent() - Instructions),
                    static_cast<long long>(TheClock.TotalSleptMs() - SleptMs), seconds, ok ? "ok" : "MISMATCH");
    }

private:
    const VirtualClock& TheClock;
    std::uint64_t Operations;
    std::uint64_t Instructions;
    std::int64_t SleptMs;
    std::chrono::steady_clock::time_point Start;
};

std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The device name the window's device list would show: the Simulator port picks its chip by it.
std::string SelectedDevice;

// Makes a Device.ini section the selected device with fresh images; false when it is missing.
bool SelectDevice(const IniFile& deviceIni, const std::string& device) {
    if (deviceIni.ReadSection(device).empty()) {
        std::printf("%s: missing from %s\n", device.c_str(), deviceIni.Path().c_str());
        return false;
    }
    DeviceParams = LoadDeviceSection(deviceIni, device);
    SelectedDevice = device;
    AllocateImages();
    return true;
}

void ProgramAndVerify(const IniFile& deviceIni, SimulatorPort& port, VirtualClock& clock, BenchHost& host) {
    const std::string device = "ATmega328P";
    if (!SelectDevice(deviceIni, device)) return;
    VirtualTarget& chip = port.TargetFor(device, DeviceParams);
    const auto code = RandomBytes(CodeBuffer.size(), 1);
    const auto data = RandomBytes(DataBuffer.size(), 2);
    CodeBuffer = code;
    DataBuffer = data;
    std::printf("%s: %zu bytes flash, %zu bytes EEPROM, random\n", device.c_str(), code.size(), data.size());

    const Measure program(clock);
    const CommandOutcome programmed = ProgramCommand(host);
    program.Print("  Program (default options)", programmed.Message == "Program End" &&
                                                        chip.Flash() == code && chip.Eeprom() == data);

    const Measure verify(clock);
    const CommandOutcome verified = VerifyCommand(host);
    verify.Print("  Verify", verified.Message == "Verify OK");
}

void Read(const IniFile& deviceIni, SimulatorPort& port, VirtualClock& clock, BenchHost& host) {
    const std::string device = "ATmega2560";
    if (!SelectDevice(deviceIni, device)) return;
    VirtualTarget& chip = port.TargetFor(device, DeviceParams);
    // Put random contents straight into the chip: the figures are those of the Read alone.
    chip.Flash() = RandomBytes(chip.Flash().size(), 3);
    chip.Eeprom() = RandomBytes(chip.Eeprom().size(), 4);
    std::printf("%s: %zu bytes flash, %zu bytes EEPROM, random\n", device.c_str(), chip.Flash().size(),
                chip.Eeprom().size());

    const Measure read(clock);
    const CommandOutcome outcome = ReadCommand(host);
    read.Print("  Read", outcome.Succeeded && CodeBuffer == chip.Flash() && DataBuffer == chip.Eeprom());
}

void SingleInstructions(const IniFile& deviceIni, SimulatorPort& port, BenchHost& host) {
    constexpr int Count = 10'000;
    const std::string device = "ATmega328P";
    if (!SelectDevice(deviceIni, device)) return;
    VirtualTarget& chip = port.TargetFor(device, DeviceParams);
    chip.Eeprom() = RandomBytes(chip.Eeprom().size(), 5);

    if (!EnterProgramming(host)) {
        std::printf("10,000 ReadDataByte: the chip did not enter programming mode  MISMATCH\n");
        return;
    }
    const auto operations = SerialLine.LineOperations();
    const auto instructions = InstructionsSent();
    bool same = true;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < Count; ++k) {
        const int address = k % static_cast<int>(chip.Eeprom().size());
        same = (ReadDataByte(host, address) == chip.Eeprom()[address]) && same;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto sent = InstructionsSent() - instructions;
    const auto lineOps = SerialLine.LineOperations() - operations;
    LeaveProgramming(host);
    std::printf("%d ReadDataByte on the %s in programming mode: %llu instructions, %llu line ops, "
                "%.3f ms, %.2f us per instruction, %.1f ns per line op  %s\n",
                Count, device.c_str(), static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(lineOps), seconds * 1e3, seconds * 1e6 / static_cast<double>(sent),
                seconds * 1e9 / static_cast<double>(lineOps), same && sent == Count ? "ok" : "MISMATCH");
}

}  // namespace

int main() {
    VirtualClock clock;
    SetProgramClock(&clock);
    SimulatorPort port(clock);
    // Only the simulator answers; every other name fails to open, so no tty is ever tried.
    SerialLine.SetBackendResolver([&port](const std::string& name) -> LineBackend* {
        return name == SimulatorPortName ? &port.TargetFor(SelectedDevice, DeviceParams) : nullptr;
    });
    const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    BenchHost host;

    ProgramAndVerify(deviceIni, port, clock, host);
    Read(deviceIni, port, clock, host);
    SingleInstructions(deviceIni, port, host);

    SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
    ReleaseImages();
    SetProgramClock(nullptr);
    return 0;
}
