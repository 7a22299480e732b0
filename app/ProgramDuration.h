#pragma once
// How long a Program is expected to take, from the way it reaches the chip (the classic sequence
// or fast transfers), the line it goes over and how much it reads and writes. Only the order of
// magnitude matters: the window warns before a Program of hours, which the classic sequence
// makes of a USB serial adapter, and names the ways out.
#include <cstdint>
#include <string>
#include <vector>

struct ProgramSettings;
struct TDeviceParams;

enum class LineKind {
    Simulator,      // the virtual chip: no time of its own
    UsbSerial,      // a tty of a USB serial adapter (ttyUSB, ttyACM): every line change a USB request
    SystemSerial,   // any other tty: a UART of the machine, every line change a system call
    FtdiAdapter,    // an FTDI adapter in synchronous bit-bang mode
};

// The kind of line behind a port name, as the port list offers them.
LineKind LineKindOfPort(const std::string& portName);

// What a Program reads and writes, in bytes, as the options ask.
struct ProgramWork {
    std::int64_t Reads = 0;              // blank check and verify
    std::int64_t Loads = 0;              // bytes loaded into the chip
    std::int64_t CodeLoads = 0;          // of them, code memory bytes
    std::int64_t Pages = 0;              // pages committed (page-mode memories)
    bool ExtendedAddressEachCodeByte = false;  // the classic sequence on parts of 8 KiB and more
    int PageWaitMs = 0;                  // the device's write wait of a page
};

// The work of a Program of these images with these options on this device: pages that a chip
// erase already left blank are not loaded.
ProgramWork ProgramWorkOf(const TDeviceParams& device, const ProgramSettings& options,
                          const std::vector<std::uint8_t>& code, const std::vector<std::uint8_t>& eeprom);

// The expected time of that work, in seconds.
double ExpectedProgramSeconds(const ProgramWork& work, LineKind line, bool fastTransfers);

// Beyond this a Program is worth a word before it starts.
inline constexpr double LongProgramSeconds = 5 * 60;
