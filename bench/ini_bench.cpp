// How long the ini reader takes over files far larger than ours, where a check for repeated
// names that compared each name with all before it grew with the square of the file: listing
// the sections of a Device.ini of 80,000 sections (as pelorix-cli's "devices" and the window's
// device list do), reading a section of 20,000 keys, and writing one entry into the large file
// (read, change, replace through a temporary file). Prints the median of several runs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/MedianTime.h"
#include "platform/IniFile.h"

namespace {

constexpr int Runs = 5;
constexpr int Sections = 80000;
constexpr int Keys = 20000;

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "pelorix-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    const std::filesystem::path devices = std::filesystem::path(dir) / "Device.ini";
    const std::filesystem::path keys = std::filesystem::path(dir) / "keys.ini";
    {
        std::ofstream out(devices, std::ios::binary);
        for (int i = 0; i < Sections; ++i)
            out << "[Device" << i << "]\r\nCodeMemory=1024\r\nDataMemory=64\r\nSignature=$1E,$90,$07\r\n";
        std::ofstream many(keys, std::ios::binary);
        many << "[Default]\n";
        for (int i = 0; i < Keys; ++i) many << "Text number " << i << "=Text number " << i << "\n";
    }

    std::size_t listed = 0;
    const double sections = MedianMilliseconds(Runs, [&] { listed = IniFile(devices).ReadSections().size(); });
    std::size_t read = 0;
    const double values = MedianMilliseconds(Runs, [&] { read = IniFile(keys).ReadSectionValues("Default").size(); });
    int written = 0;
    const double write = MedianMilliseconds(Runs, 
        [&] { IniFile(devices).WriteString("Device79999", "Written", std::to_string(++written)); });

    std::printf("ini reader, median of %d runs (%.1f MiB Device.ini):\n", Runs,
                static_cast<double>(std::filesystem::file_size(devices)) / (1024 * 1024));
    std::printf("  ReadSections of %d sections:      %8.1f ms  (%zu listed)\n", Sections, sections, listed);
    std::printf("  ReadSectionValues of %d keys:     %8.1f ms  (%zu read)\n", Keys, values, read);
    std::printf("  WriteString into the same file:      %8.1f ms\n", write);

    std::filesystem::remove_all(dir);
    return 0;
}
