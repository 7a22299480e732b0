// How long the main window takes to redraw both hex views for the largest devices: 256 KiB of
// code memory and 4 KiB of EEPROM (an ATmega2560). Prints the time of the text building alone
// and of the whole ShowBuffers, as the median of several runs. Runs offscreen; touches no port.
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/HexDump.h"
#include "app/Mainfrm.h"
#include "app/PortLister.h"
#include "bench/MedianTime.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "platform/ExecutablePath.h"

namespace {

constexpr int Runs = 7;

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    // A directory of its own, so no settings or language file of a real installation changes.
    std::string dir = (std::filesystem::temp_directory_path() / "pelorix-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    OverrideExecutablePath(std::filesystem::path(dir) / "pelorix");
    ActivePortLister() = [] { return std::vector<std::string>{}; };

    TMainForm form;
    DeviceParams.CodeMemory = 256 * 1024;
    DeviceParams.DataMemory = 4 * 1024;
    AllocateImages();
    // Every byte value, so the character column takes every path of the conversion.
    for (std::size_t i = 0; i < CodeBuffer.size(); ++i) CodeBuffer[i] = static_cast<std::uint8_t>(i * 13);
    for (std::size_t i = 0; i < DataBuffer.size(); ++i) DataBuffer[i] = static_cast<std::uint8_t>(i);

    const double text = MedianMilliseconds(Runs, [] {
        volatile std::size_t size = DumpImage(CodeBuffer.data(), CodeBuffer.size(), CodeAddressDigits).size() +
                                    DumpImage(DataBuffer.data(), DataBuffer.size(), DataAddressDigits).size();
        (void)size;
    });
    const double show = MedianMilliseconds(Runs, [&] { form.ShowBuffers(); });

    std::printf("hex views of 256 KiB code + 4 KiB EEPROM (%d + %d lines), median of %d runs:\n",
                form.Memo->blockCount(), form.DMemo->blockCount(), Runs);
    std::printf("  dump text built:      %8.1f ms\n", text);
    std::printf("  ShowBuffers (whole):  %8.1f ms  (goal: well under 200 ms)\n", show);

    ReleaseImages();
    OverrideExecutablePath({});
    std::filesystem::remove_all(dir);
    return 0;
}
