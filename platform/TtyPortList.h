#pragma once
// The system's serial ports, found in sysfs without opening any of them: opening a port to probe
// it switches DTR and RTS, which the programming cable feeds to the chip.
#include <filesystem>
#include <string>
#include <vector>

// The device paths ("/dev/ttyUSB0") of the tty devices under sysfsRoot/class/tty that sit on
// hardware (have a "device" link), sorted by name. A port of the serial core counts only when
// its "type" attribute says a UART was found there: the legacy 8250 driver makes ports for
// every I/O address it knows of, whether or not a UART is behind it. The driver's name cannot
// tell such ports since Linux 6.5, where the tty's device is a "port" of the serial-base bus
// whatever the UART's driver. A port counts only when its device node exists under devRoot (it
// is looked up, never opened): sysfs names ports that a container's /dev has no node for.
// sysfsRoot is "/sys" and devRoot "/dev" but for tests; the names are "/dev/..." whatever devRoot.
std::vector<std::string> SystemTtyPorts(const std::filesystem::path& sysfsRoot = "/sys",
                                        const std::filesystem::path& devRoot = "/dev");
