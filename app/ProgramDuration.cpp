#include "app/ProgramDuration.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "chip/ProgrammerKind.h"
#include "commands/ImageExtent.h"
#include "commands/ProgramSettings.h"
#include "device/DeviceParams.h"
#include "sim/SimulatorPort.h"

namespace {

// Line operations of one instruction: four per bit in the classic sequence, about two (and a
// sample where the answer is used) with fast transfers.
constexpr double ClassicOperationsPerInstruction = 128;
constexpr double FastOperationsPerInstruction = 68;
// The time of a line operation. A USB serial adapter changes a modem line with a USB request,
// which takes about a millisecond; a UART of the machine with a system call of a few
// microseconds. An FTDI adapter queues its pin states and clocks them out at 2.5 us each; the
// classic sequence there waits for one USB round trip (about 1 ms) at every bit it reads.
constexpr double UsbSerialOperationSeconds = 1e-3;
constexpr double SystemSerialOperationSeconds = 4e-6;
constexpr double FtdiPinStateSeconds = 2.5e-6;
constexpr double FtdiRoundTripSeconds = 1e-3;
constexpr double BitsPerInstruction = 32;
// The classic sequence pauses after the ready poll of every byte loaded.
constexpr double ClassicPausePerLoadSeconds = 1e-3;

bool Equal(const std::string& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// Bytes of image[0..count) that a Program loads: all of them, or with a chip erase before only
// the pages that are not blank (the erase left those 0xFF), and their number.
void CountLoads(const std::vector<std::uint8_t>& image, int count, int pageSize, bool erase, std::int64_t& loads,
                std::int64_t& pages) {
    if (pageSize <= 0) {
        for (int i = 0; i < count; ++i)
            if (!erase || image[static_cast<std::size_t>(i)] != 0xFF) ++loads;
        return;
    }
    for (int first = 0; first < count; first += pageSize) {
        const int end = std::min(first + pageSize, count);
        const bool blank = std::all_of(image.begin() + first, image.begin() + end, [](std::uint8_t b) { return b == 0xFF; });
        if (erase && blank) continue;
        loads += end - first;
        ++pages;
    }
}

}  // namespace

LineKind LineKindOfPort(const std::string& portName) {
    if (Equal(portName, SimulatorPortName) || Equal(portName, SimulatorNoChipPortName)) return LineKind::Simulator;
    if (ImpliedProgrammerKind(portName) == ProgrammerKind::FtdiBitBang) return LineKind::FtdiAdapter;
    // The kernel names the ttys of USB serial adapters ttyUSB (vendor drivers) and ttyACM (the
    // communication device class).
    const std::string name = portName.substr(portName.find_last_of('/') + 1);
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) return LineKind::UsbSerial;
    return LineKind::SystemSerial;
}

ProgramWork ProgramWorkOf(const TDeviceParams& device, const ProgramSettings& options,
                          const std::vector<std::uint8_t>& code, const std::vector<std::uint8_t>& eeprom) {
    ProgramWork work;
    const int codeCount = ImageExtent(code, device.CodeMemory);
    const int dataCount = ImageExtent(eeprom, device.DataMemory);
    if (options.BankCheck) work.Reads += std::max(device.CodeMemory, 0) + std::max(device.DataMemory, 0);
    if (options.WriteProg) {
        std::int64_t pages = 0;
        CountLoads(code, codeCount, device.CodePageSize, options.ChipErase, work.CodeLoads, pages);
        work.Loads += work.CodeLoads;
        work.Pages += pages;
        if (options.Verify) work.Reads += codeCount;
    }
    if (options.WriteData) {
        std::int64_t pages = 0;
        CountLoads(eeprom, dataCount, device.DataPageSize, options.ChipErase, work.Loads, pages);
        work.Pages += pages;
        if (options.Verify) work.Reads += dataCount;
    }
    work.ExtendedAddressEachCodeByte = device.CodeMemory >= 8192;
    work.PageWaitMs = std::max(device.wtFlash, 0);
    return work;
}

double ExpectedProgramSeconds(const ProgramWork& work, LineKind line, bool fastTransfers) {
    if (line == LineKind::Simulator) return 0;
    // Every load is followed by a ready poll in the classic sequence, and on the larger parts
    // every code byte by an extended address; fast transfers commit a page and poll it.
    double instructions = static_cast<double>(work.Reads + work.Loads + work.Pages);
    double pauses = static_cast<double>(work.Pages) * work.PageWaitMs / 1000.0;
    if (!fastTransfers) {
        instructions += static_cast<double>(work.Loads);
        if (work.ExtendedAddressEachCodeByte) instructions += static_cast<double>(work.CodeLoads);
        pauses += static_cast<double>(work.Loads) * ClassicPausePerLoadSeconds;
    }
    const double operations =
        instructions * (fastTransfers ? FastOperationsPerInstruction : ClassicOperationsPerInstruction);
    switch (line) {
    case LineKind::UsbSerial: return operations * UsbSerialOperationSeconds + pauses;
    case LineKind::SystemSerial: return operations * SystemSerialOperationSeconds + pauses;
    case LineKind::FtdiAdapter:
        return operations * FtdiPinStateSeconds +
               (fastTransfers ? 0.0 : instructions * BitsPerInstruction * FtdiRoundTripSeconds) + pauses;
    case LineKind::Simulator: break;
    }
    return 0;
}
