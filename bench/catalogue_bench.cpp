// How long the device catalogue takes to load at start: the shipped Device.ini with FuseBits.ini,
// and a Device.ini of 80,000 sections (the size ini_bench reads), every record validated and
// given its fuse bits, and the memory the loaded catalogue holds. A loader that read the file
// once per section would grow with the square of the file. Prints the median of several runs.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/MedianTime.h"
#include "device/DeviceFiles.h"

namespace {

constexpr int Runs = 5;
constexpr int Sections = 80000;

long MaxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    const std::filesystem::path resources = std::filesystem::path(PELORIX_SOURCE_DIR) / "resources";
    std::string dir = (std::filesystem::temp_directory_path() / "pelorix-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    const std::filesystem::path large = std::filesystem::path(dir) / "Device.ini";
    {
        // Half of them with a signature the fuse data knows, so that half get fuse bits by name.
        std::ofstream out(large, std::ios::binary);
        for (int i = 0; i < Sections; ++i)
            out << "[Device" << i << "]\r\nCodeMemory=1024\r\nDataMemory=64\r\nSignature="
                << (i % 2 == 0 ? "$1E,$90,$07" : "$12,$34,$56") << "\r\n";
    }

    std::size_t shippedDevices = 0;
    const double shipped = MedianMilliseconds(Runs, [&] {
        shippedDevices = LoadDeviceCatalogue({resources / "Device.ini", {}, resources / "FuseBits.ini"}).Devices().size();
    });
    const long before = MaxResidentKiB();
    std::size_t largeDevices = 0;
    const double loaded = MedianMilliseconds(Runs, [&] {
        largeDevices = LoadDeviceCatalogue({large, {}, resources / "FuseBits.ini"}).Devices().size();
    });
    const long after = MaxResidentKiB();

    std::printf("device catalogue, median of %d runs:\n", Runs);
    std::printf("  shipped Device.ini and FuseBits.ini:   %8.1f ms  (%zu devices)\n", shipped, shippedDevices);
    std::printf("  Device.ini of %d sections (%.1f MiB): %8.1f ms  (%zu devices)\n", Sections,
                static_cast<double>(std::filesystem::file_size(large)) / (1024 * 1024), loaded, largeDevices);
    std::printf("  peak memory grew by %ld MiB while the large one was loaded\n", (after - before) / 1024);

    std::filesystem::remove_all(dir);
    return 0;
}
