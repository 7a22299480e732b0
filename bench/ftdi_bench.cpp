// What programming through an FTDI adapter in synchronous bit-bang mode costs: USB round trips,
// pin states clocked onto the bus, pauses, and the time those would take at 1 ms per round trip
// and the backend's bit-bang clock. The real FTDI backend runs on the fake FTDI chip of
// tests/support, wired to the virtual chip of sim/ and advancing a virtual clock by exactly
// that model, so the modelled time is the virtual time a run took. Each run is checked.
//
// Two ways for each run, both the real commands: the classic sequence (one CTS read, so one
// round trip, per bit) and fast transfers (SCK up alone, a CTS sample queued only where an
// answer is used, SCK down with the next MOSI bit, reads sent in chunks), each from a fresh chip.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/FtdiModel.h"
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
#include "tests/support/FakeFtdiChip.h"

namespace {

constexpr const char* Adapter = "FTDI FT232R A12345";

// One device behind the adapter, and what a run cost.
struct Rig {
    Rig(const DeviceCatalogue& devices, const std::string& device)
        : Chip(*FindCatalogueChip(device), Clock), Fake(Chip, &Clock), Backend(Fake) {
        DeviceParams = *devices.Find(device)->Record.Isp;
        AllocateImages();
        SetProgramClock(&Clock);
        SerialLine.SetBackendResolver([this](const std::string&) -> LineBackend* { return &Backend; });
    }
    ~Rig() {
        SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
        SetProgramClock(nullptr);
    }

    template <typename Run>
    void Measure(const char* label, const char* mode, Run run) {
        Fake.ResetCounters();
        const std::int64_t startUs = Clock.NowMicroseconds();
        const std::int64_t startSlept = Clock.TotalSleptMs();
        const auto wallStart = std::chrono::steady_clock::now();
        const bool ok = run();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const FakeFtdiCounters& c = Fake.Counters();
        std::printf("%-26s %-9s %11llu %13llu %9.1f s %9.1f s %9.1f s %11.1f s %7.1f s  %s\n", label, mode,
                    static_cast<unsigned long long>(c.RoundTrips()), static_cast<unsigned long long>(c.BytesWritten),
                    RoundTripSeconds(c.RoundTrips()), BusSeconds(c, Fake),
                    static_cast<double>(Clock.TotalSleptMs() - startSlept) / 1e3,
                    static_cast<double>(Clock.NowMicroseconds() - startUs) / 1e6, wall,
                    ok && AdapterKeptRules(c) && ChipKeptRules(Chip.Counters()) ? "ok" : "MISMATCH");
        std::fflush(stdout);
    }

    VirtualClock Clock;
    VirtualTarget Chip;
    FakeFtdiChip Fake;
    FtdiLineBackend Backend;
};

void Device(const DeviceCatalogue& devices, const std::string& device, unsigned seed) {
    const CatalogueDevice* found = devices.Find(device);
    if (!found || !found->Record.Isp || !FindCatalogueChip(device)) {
        std::printf("%s: missing from Device.ini or the chip catalogue\n", device.c_str());
        return;
    }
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
        rig.Measure((device + " Program").c_str(), mode,
                    [&] { return ProgramCommand(host).Message == "Program End" && holdsImages(); });
        ClearImages(0);
        rig.Measure((device + " Read").c_str(), mode,
                    [&] { return ReadCommand(host).Succeeded && CodeBuffer == code && DataBuffer == data; });
    }
}

}  // namespace

int main() {
    // The shipped device file alone: a user's devices on this machine must not change the figures.
    const std::filesystem::path resources = std::filesystem::path(PELORIX_SOURCE_DIR) / "resources";
    const DeviceCatalogue devices = LoadDeviceCatalogue({resources / "Device.ini", {}, resources / "FuseBits.ini"});
    PrintFtdiModel();
    std::printf("Program: default options (signature, erase, blank check, code, EEPROM, verify) of random "
                "images filling both memories; Read: both memories.\n");
    std::printf("%-26s %-9s %11s %13s %11s %11s %11s %13s %9s\n", "run", "mode", "round trips", "bytes on bus",
                "round trips", "bus time", "pauses", "modelled time", "wall");
    Device(devices, "ATmega328P", 1);
    Device(devices, "ATmega2560", 3);
    ReleaseImages();
    return 0;
}
