// What the random 32 KiB ATmega328P job (erase, write, verify) costs through a USBasp: the real
// USBasp channel (isp/UsbAspIsp) over the simulated USB calls, to the model of the USBasp
// firmware (sim/UsbAspFirmware) on the virtual chip's pins, all on one virtual clock. The model
// is the firmware's own: a control transfer starts on a 1 ms USB frame and its packets take their
// time at low speed, the SPI runs at the SCK chosen for the chip clock, the firmware waits for
// each page commit (4.8 ms, or its poll of the page's last byte); the host adds the data sheets'
// 20 ms after each reset and the erase's wait. So the modelled time is the virtual time the job
// took.
//
// The channel is driven as the ISP chip access will drive it for the commands: each step in a
// stay of its own (the classic sequence), the signature and the erase by transmit, the flash
// written and read back in the channel's largest blocks of whole pages. Once for a chip on its
// 1 MHz factory clock (187.5 kHz SCK) and once for a 16 MHz crystal (1.5 MHz), each from a fresh
// chip; each run is checked.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/RandomBytes.h"
#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceParams.h"
#include "isp/UsbAspIsp.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimulatedUsbBus.h"
#include "sim/VirtualTarget.h"

namespace {

struct Host final : ChipHost {
    explicit Host(ProgrammingSession& session) : ChipHost(session) {}
    std::string ComPortText() const override { return "usb"; }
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
        : Device(device), ChipClockKHz(chipClockKHz), Code(32768), Data(1024),
          Session(Device, NoLayout, Code, Data, &Clock), TheHost(Session),
          Chip(*FindCatalogueChip("ATmega328P"), Clock), Firmware(Bus.AddUsbAsp(Chip, Clock)), Channel(Bus.Calls()) {
        Chip.SetRules(DataSheetRules());
        Firmware.SetChipClockKHz(chipClockKHz);
    }

    // A step in a stay of its own.
    template <typename Work>
    Step Run(const char* name, Work work) {
        Step step;
        step.Name = name;
        Firmware.ResetCounters();
        const std::int64_t start = Clock.NowMicroseconds();
        const std::int64_t slept = Clock.TotalSleptMs();
        IspEntry entry;
        entry.Port = "usb";
        entry.Device = &Device;
        entry.ChipClockKHz = ChipClockKHz;
        step.Ok = Channel.Enter(TheHost, entry) == Outcome::Done && work() && !Channel.Failed();
        Channel.Leave();
        step.Micros = Clock.NowMicroseconds() - start;
        step.PausedMs = Clock.TotalSleptMs() - slept;
        step.Transfers = Firmware.Counters().Transfers;
        step.Time = Firmware.Counters().Time;
        return step;
    }

    bool Signature() {
        std::uint32_t signature = 0;
        for (std::uint8_t i = 0; i < 3; ++i) {
            Channel.Queue({0x30, 0x00, i, 0x00}, FourthByteAnswer);
            std::vector<std::uint32_t> answers;
            if (!Channel.TakeAnswers(answers) || answers.size() != 1) return false;
            signature |= (answers[0] & 0xFF) << (8 * i);
        }
        return signature == static_cast<std::uint32_t>(Device.Signature);
    }
    bool Erase() {
        Channel.Queue({InstructionByte(Device.ChipErase, 0), InstructionByte(Device.ChipErase, 1), 0, 0}, NoAnswer);
        Channel.Pause(static_cast<unsigned>(Device.wtErase));
        return true;
    }
    int Block() const {
        const int largest = Channel.Traits().MaxBlock;
        return largest - largest % Device.CodePageSize;
    }
    bool Write(const std::vector<std::uint8_t>& image) {
        for (int at = 0; at < static_cast<int>(image.size()); at += Block())
            if (Channel.WriteBlock(Memory::Code, static_cast<std::uint32_t>(at), image.data() + at, Block(),
                                   {at == 0, at + Block() >= static_cast<int>(image.size())}) != Outcome::Done)
                return false;
        return true;
    }
    bool Verify(const std::vector<std::uint8_t>& image) {
        std::vector<std::uint8_t> read(static_cast<std::size_t>(Block()));
        for (int at = 0; at < static_cast<int>(image.size()); at += Block()) {
            if (Channel.ReadBlock(Memory::Code, static_cast<std::uint32_t>(at), read.data(), Block()) != Outcome::Done)
                return false;
            if (!std::equal(read.begin(), read.end(), image.begin() + at)) return false;
        }
        return true;
    }

    const TDeviceParams& Device;
    int ChipClockKHz;
    std::vector<std::uint8_t> Code, Data;
    std::optional<FuseLayout> NoLayout;
    VirtualClock Clock;
    ProgrammingSession Session;
    Host TheHost;
    VirtualTarget Chip;
    SimulatedUsbBus Bus;
    UsbAspFirmware& Firmware;
    UsbAspIsp Channel;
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

void RunJob(const TDeviceParams& device, int chipClockKHz) {
    Job job(device, chipClockKHz);
    const std::vector<std::uint8_t> image = RandomBytes(32768, 328);
    const auto wallStart = std::chrono::steady_clock::now();
    Step steps[] = {
        job.Run("signature", [&] { return job.Signature(); }),
        job.Run("erase", [&] { return job.Erase(); }),
        job.Run("write", [&] { return job.Write(image); }),
        job.Run("verify", [&] { return job.Verify(image); }),
    };
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const bool chipRight = job.Chip.Flash() == image && job.Chip.Counters().LostWrites == 0 &&
                           job.Chip.Counters().OrderViolations == 0 && !job.Chip.IsOpen();
    std::printf("ATmega328P, chip clock %d kHz: SCK option %d, blocks of %d bytes\n", chipClockKHz,
                job.Channel.Found().SckOption, job.Block());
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
}

}  // namespace

int main() {
    const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    const TDeviceParams device = LoadDeviceSection(deviceIni, "ATmega328P");
    std::printf("The random 32 KiB ATmega328P job through a USBasp (firmware model of 2011)\n\n");
    RunJob(device, 1000);
    RunJob(device, 16000);
    return 0;
}
