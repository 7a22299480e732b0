// What the random 32 KiB ATmega328P job (erase, write, verify) costs through a USBasp: the
// programmer as the window and pelorix-cli open it (chip/OpenProgrammer on the simulated USBasp's
// port), its chip access doing what the commands ask of it (the signature, the chip erase, the
// code memory written and verified in the blocks the commands' transfers cut), down the real
// USBasp channel (isp/UsbAspIsp) and the simulated USB calls to the model of the USBasp firmware
// (sim/UsbAspFirmware) on the virtual chip's pins, all on one virtual clock. The model is the
// firmware's own: a control transfer starts on a 1 ms USB frame and its packets take their time
// at low speed, the SPI runs at the SCK chosen for the chip clock, the firmware waits for each
// page commit (4.8 ms, or its poll of the page's last byte); the host adds the data sheets' 20 ms
// after each reset and the erase's wait. So the modelled time is the virtual time the job took.
//
// Each step is a stay in programming mode of its own, as the commands make them, with fast
// transfers as pelorix-cli runs them. Once for a chip on its 1 MHz factory clock (187.5 kHz SCK)
// and once for a 16 MHz crystal (1.5 MHz), each from a fresh chip; each run is checked.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/RandomBytes.h"
#include "chip/ChipAccess.h"
#include "chip/ChipHost.h"
#include "chip/OpenProgrammer.h"
#include "chip/ProgrammingSession.h"
#include "chip/SimulatedProgrammers.h"
#include "device/DeviceParams.h"
#include "device/DeviceRecord.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/SimulatedUsbAspPort.h"
#include "sim/SimulatorPort.h"
#include "sim/UsbAspFirmware.h"
#include "sim/VirtualTarget.h"

namespace {

struct Host final : ChipHost {
    Host(ProgrammingSession& session, int chipClockKHz) : ChipHost(session), ClockKHz(chipClockKHz) {}
    std::string ComPortText() const override { return SimulatedUsbAspPortName; }
    bool FastTransfers() const override { return true; }
    int ChipClockKHz() const override { return ClockKHz; }
    int ClockKHz;
};

// What one step cost.
struct Step {
    const char* Name = "";
    std::int64_t Micros = 0;
    std::uint64_t Transfers = 0;
    std::int64_t PausedMs = 0;  // the host's own waits
    UsbAspFirmwareTime Time;    // the firmware's
    bool Ok = false;
};

class Job {
public:
    Job(const TDeviceParams& device, int chipClockKHz)
        : Device(device), Code(32768, 0xFF), Data(1024, 0xFF), Session(Device, NoLayout, Code, Data, &Clock),
          TheHost(Session, chipClockKHz), Chips(Clock), Simulated(Chips, Clock) {
        Record.Name = "ATmega328P";
        Session.Record = &Record;
        Chip().SetRules(DataSheetRules());
        ProgrammerEnvironment environment;
        environment.Simulated = &Simulated;
        environment.SessionClock = &Clock;
        Usbasp = OpenProgrammer(ProgrammerKind::UsbAsp, SimulatedUsbAspPortName, Session, environment);
        Firmware().SetChipClockKHz(chipClockKHz);
    }

    VirtualTarget& Chip() { return Chips.TargetFor(Record.Name, Device); }
    UsbAspFirmware& Firmware() { return *Simulated.UsbAsp().Firmware(); }
    ChipAccess& Access() { return Usbasp->Access(); }

    Step Run(const char* name, const std::function<bool()>& work) {
        Step step;
        step.Name = name;
        Firmware().ResetCounters();
        const std::int64_t start = Clock.NowMicroseconds();
        const std::int64_t slept = Clock.TotalSleptMs();
        step.Ok = work() && !Access().Failed();
        step.Micros = Clock.NowMicroseconds() - start;
        step.PausedMs = Clock.TotalSleptMs() - slept;
        step.Transfers = Firmware().Counters().Transfers;
        step.Time = Firmware().Counters().Time;
        return step;
    }

    const TDeviceParams& Device;
    DeviceRecord Record;  // the catalogue's name, which the simulated USBasp's chip is chosen by
    std::vector<std::uint8_t> Code, Data;
    std::optional<FuseLayout> NoLayout;
    VirtualClock Clock;
    ProgrammingSession Session;
    Host TheHost;
    SimulatorPort Chips;
    SimulatedProgrammers Simulated;
    std::unique_ptr<Programmer> Usbasp;
};

double Seconds(std::int64_t nanos) { return static_cast<double>(nanos) / 1e9; }

void Print(const Step& s) {
    const UsbAspFirmwareTime& t = s.Time;
    std::printf("  %-10s %9.3f s %7llu %9.3f s %9.3f s %9.3f s %9.3f s %9.3f s %9.3f s  %s\n", s.Name,
                static_cast<double>(s.Micros) / 1e6, static_cast<unsigned long long>(s.Transfers),
                static_cast<double>(s.PausedMs) / 1e3, Seconds(t.FrameWaitNanos), Seconds(t.BusNanos),
                Seconds(t.SpiNanos), Seconds(t.PageWaitNanos), Seconds(t.OtherNanos + t.EepromWaitNanos),
                s.Ok ? "ok" : "MISMATCH");
}

bool RunJob(const TDeviceParams& device, int chipClockKHz) {
    Job job(device, chipClockKHz);
    const std::vector<std::uint8_t> image = RandomBytes(32768, 328);
    ChipAccess& chip = job.Access();
    const auto wallStart = std::chrono::steady_clock::now();
    Step steps[] = {
        job.Run("signature",
                [&] {
                    const Result<std::uint32_t> signature = chip.ReadSignature(job.TheHost);
                    return signature && *signature == static_cast<std::uint32_t>(device.Signature);
                }),
        job.Run("erase", [&] { return chip.Erase(job.TheHost) == Outcome::Done; }),
        job.Run("write",
                [&] {
                    return chip.WriteMemory(job.TheHost, Memory::Code, image.data(), static_cast<int>(image.size()),
                                            [] { return true; }) == Outcome::Done;
                }),
        job.Run("verify",
                [&] {
                    return chip.VerifyMemory(job.TheHost, Memory::Code, image.data(), static_cast<int>(image.size())) ==
                           Outcome::Done;
                }),
    };
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    VirtualTarget& target = job.Chip();
    const bool chipRight = target.Flash() == image && target.Counters().LostWrites == 0 &&
                           target.Counters().OrderViolations == 0 && !target.IsOpen() &&
                           job.Firmware().Counters().MissedPulses == 0 && job.Firmware().Counters().TimedOutTransfers == 0;
    std::printf("ATmega328P, chip clock %d kHz: SCK option %d\n", chipClockKHz, job.Firmware().SckInForce());
    std::printf("  %-10s %11s %7s %11s %11s %11s %11s %11s %11s\n", "step", "modelled", "xfers", "host waits",
                "frames", "bus", "SPI", "page waits", "other");
    Step total;
    total.Name = "total";
    total.Ok = chipRight;
    for (const Step& step : steps) {
        Print(step);
        total.Micros += step.Micros;
        total.Transfers += step.Transfers;
        total.PausedMs += step.PausedMs;
        total.Time.FrameWaitNanos += step.Time.FrameWaitNanos;
        total.Time.BusNanos += step.Time.BusNanos;
        total.Time.SpiNanos += step.Time.SpiNanos;
        total.Time.PageWaitNanos += step.Time.PageWaitNanos;
        total.Time.OtherNanos += step.Time.OtherNanos + step.Time.EepromWaitNanos;
        total.Ok = total.Ok && step.Ok;
    }
    Print(total);
    std::printf("  (wall time of the model on this machine: %.2f s)\n\n", wall);
    return total.Ok;
}

}  // namespace

int main() {
    const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    const TDeviceParams device = LoadDeviceSection(deviceIni, "ATmega328P");
    std::printf("The random 32 KiB ATmega328P job through a USBasp (firmware model of 2011)\n\n");
    const bool slow = RunJob(device, 1000);
    const bool fast = RunJob(device, 16000);
    return slow && fast ? 0 : 1;
}
