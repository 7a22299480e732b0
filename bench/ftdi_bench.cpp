// What programming through an FTDI adapter in synchronous bit-bang mode costs: USB round trips,
// pin states clocked onto the bus, pauses, and the time those would take at 1 ms per round trip
// and the backend's bit-bang clock. The real FTDI backend runs on the fake FTDI chip of
// tests/support, wired to the virtual chip of sim/ and advancing a virtual clock by exactly
// that model, so the modelled time is the virtual time a run took. Each run is checked.
//
// Two ways for each run, both the real commands: the classic sequence (one CTS read, so one
// round trip, per bit) and fast transfers (SCK up alone, a CTS sample queued only where an
// answer is used, SCK down with the next MOSI bit, reads sent in chunks), each from a fresh chip.
// The ATmega328P's Program is also run as the peer programmer drives the adapter (bench/
// PeerBitBangProgram.h), on the same model, and set beside the fast Program.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/FtdiModel.h"
#include "bench/PeerBitBangProgram.h"
#include "bench/RandomBytes.h"
#include "commands/Commands.h"
#include "device/DeviceFiles.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/FtdiLineBackend.h"
#include "line/SerialLine.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

// One device behind the adapter, and what a run cost.
struct Rig {
    Rig(const DeviceCatalogue& devices, const std::string& device)
        : Chip(*FindCatalogueChip(device), Clock), Fake(Chip, &Clock), Buses{&Fake}, Backend(Buses.NewContext()) {
        Buses.FailTestOnMisuse = false;
        DeviceParams = *devices.Find(device)->Record.Isp;
        AllocateImages();
        SetProgramClock(&Clock);
        SerialLine.SetBackendResolver([this](const std::string&) -> LineBackend* { return &Backend; });
    }
    ~Rig() {
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
    }

    // The run's modelled time, in seconds. Pelorix's runs are held to the rules of its lines too;
    // the peer's, which switches the outputs on before it has set their latch and so may raise
    // SCK with MOSI at open, only to the chip's contents and writes.
    template <typename Run>
    double Measure(const char* label, const char* mode, Run run, bool ownRules = true) {
        Fake.ResetCounters();
        const std::int64_t startUs = Clock.NowMicroseconds();
        const std::int64_t startSlept = Clock.TotalSleptMs();
        const auto wallStart = std::chrono::steady_clock::now();
        const bool ok = run();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const FakeFtdiCounters& c = Fake.Counters();
        std::printf("%-30s %-9s %11llu %13llu %9.1f s %9.1f s %9.1f s %11.1f s %7.1f s  %s\n", label, mode,
                    static_cast<unsigned long long>(c.RoundTrips()), static_cast<unsigned long long>(c.BytesWritten),
                    RoundTripSeconds(c.RoundTrips()), BusSeconds(c, Fake),
                    static_cast<double>(Clock.TotalSleptMs() - startSlept) / 1e3,
                    static_cast<double>(Clock.NowMicroseconds() - startUs) / 1e6, wall,
                    ok && (!ownRules || (AdapterKeptRules(c) && ChipKeptRules(Chip.Counters()))) &&
                            Chip.Counters().LostWrites == 0 && Buses.Misuses().empty()
                        ? "ok"
                        : "MISMATCH");
        std::fflush(stdout);
        return static_cast<double>(Clock.NowMicroseconds() - startUs) / 1e6;
    }

    VirtualClock Clock;
    VirtualTarget Chip;
    FakeFtdiChip Fake;
    FakeFtdiBuses Buses;
    FtdiLineBackend Backend;
};

void Device(const DeviceCatalogue& devices, const std::string& device, unsigned seed) {
    const CatalogueDevice* found = devices.Find(device);
    if (!found || !found->Record.Isp || !FindCatalogueChip(device)) {
        std::printf("%s: missing from Device.ini or the chip catalogue\n", device.c_str());
        return;
    }
    double fastProgram = 0;
    int fastBaud = 0;
    for (const bool fast : {false, true}) {
        Rig rig(devices, device);
        BenchHost host(Adapter);
        host.Fast = fast;
        const char* mode = fast ? "fast" : "classic";
        const auto code = RandomBytes(CodeBuffer.size(), seed);
        const auto data = RandomBytes(DataBuffer.size(), seed + 1);
        CodeBuffer = code;
        DataBuffer = data;
        const auto holdsImages = [&] { return rig.Chip.Flash() == code && rig.Chip.Eeprom() == data; };
        const double program = rig.Measure((device + " Program").c_str(), mode, [&] {
            return ProgramCommand(host).Message == "Program End" && holdsImages();
        });
        if (fast) {
            fastProgram = program;
            fastBaud = rig.Backend.PinRate().Baud;
        }
        ClearImages(0);
        rig.Measure((device + " Read").c_str(), mode,
                    [&] { return ReadCommand(host).Succeeded && CodeBuffer == code && DataBuffer == data; });
    }
    if (device != "ATmega328P") return;

    // The peer's job has no blank check: Pelorix's fast Program with the same steps, then the
    // peer's, at the value Pelorix chose (the same pin rate).
    const auto code = RandomBytes(CodeBuffer.size(), seed);
    const auto data = RandomBytes(DataBuffer.size(), seed + 1);
    double sameSteps = 0;
    {
        Rig rig(devices, device);
        BenchHost host(Adapter);
        host.Fast = true;
        host.BlankCheck = false;
        CodeBuffer = code;
        DataBuffer = data;
        sameSteps = rig.Measure((device + " Program, no blank").c_str(), "fast", [&] {
            return ProgramCommand(host).Message == "Program End" && rig.Chip.Flash() == code && rig.Chip.Eeprom() == data;
        });
    }
    double peer = 0;
    {
        Rig rig(devices, device);
        const std::array<std::uint8_t, 3> signature = FindCatalogueChip(device)->Signature;
        PeerBitBangProgram::Job job;
        job.Code = code;
        job.Data = data;
        job.PageBytes = DeviceParams.CodePageSize;
        job.Signature = std::uint32_t{signature[0]} << 16 | std::uint32_t{signature[1]} << 8 | signature[2];
        const std::unique_ptr<FtdiCalls> context = rig.Buses.NewContext();
        PeerBitBangProgram program(*context, rig.Clock);
        peer = rig.Measure((device + " Program, no blank").c_str(), "peer", [&] {
            const bool ran = program.Run(rig.Fake.Devices.front(), fastBaud, job);
            return ran && rig.Chip.Flash() == code && rig.Chip.Eeprom() == data;
        }, false);
    }
    std::printf("The fast Program takes %.2f of the peer's modelled time with its default options (the blank check "
                "the peer does not make included), %.2f with the peer's steps.\n",
                fastProgram / peer, sameSteps / peer);
}

}  // namespace

int main() {
    // The shipped device file alone: a user's devices on this machine must not change the figures.
    const std::filesystem::path resources = std::filesystem::path(PELORIX_SOURCE_DIR) / "resources";
    const DeviceCatalogue devices = LoadDeviceCatalogue({resources / "Device.ini", {}, resources / "FuseBits.ini"});
    PrintFtdiModel();
    std::printf("Program: default options (signature, erase, blank check, code, EEPROM, verify) of random "
                "images filling both memories; Read: both memories.\n");
    std::printf("%-30s %-9s %11s %13s %11s %11s %11s %13s %9s\n", "run", "mode", "round trips", "bytes on bus",
                "round trips", "bus time", "pauses", "modelled time", "wall");
    Device(devices, "ATmega328P", 1);
    Device(devices, "ATmega2560", 3);
    ReleaseImages();
    return 0;
}
