#pragma once
// The system's serial ports, found in sysfs without opening any of them: opening a port to probe
// it switches DTR and RTS, which the programming cable feeds to the chip.
#include <filesystem>
#include <string>
#include <vector>

// The device paths ("/dev/ttyUSB0") of the tty devices under sysfsRoot/class/tty that sit on
// hardware (have a "device" link), sorted by name. A port of the legacy 8250 driver counts only
// when its "type" says a UART was found there: such ports exist for every I/O address the driver
// knows of, whether or not a UART is behind it. sysfsRoot is "/sys" but for tests.
std::vector<std::string> SystemTtyPorts(const std::filesystem::path& sysfsRoot = "/sys");
