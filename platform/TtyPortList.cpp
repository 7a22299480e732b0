#include "platform/TtyPortList.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* LegacyUartDriver = "serial8250";
// The serial core's PORT_UNKNOWN: no UART answered at the port's address.
constexpr int UnknownPortType = 0;

// The name of the driver bound to the tty's device, or "" when none is.
std::string DriverName(const fs::path& tty) {
    std::error_code error;
    const fs::path driver = fs::canonical(tty / "device" / "driver", error);
    return error ? std::string() : driver.filename().string();
}

// The port type in the tty's "type" attribute; UnknownPortType when it cannot be read.
int PortType(const fs::path& tty) {
    std::ifstream in(tty / "type");
    int type = UnknownPortType;
    if (!(in >> type))
        return UnknownPortType;
    return type;
}

}  // namespace

std::vector<std::string> SystemTtyPorts(const std::filesystem::path& sysfsRoot) {
    std::vector<std::string> ports;
    std::error_code error;
    for (fs::directory_iterator it(sysfsRoot / "class" / "tty", error), end; !error && it != end;
         it.increment(error)) {
        const fs::path tty = it->path();
        // Consoles, pseudo terminals and the virtual terminals have no device behind them.
        std::error_code noDevice;
        if (!fs::exists(tty / "device", noDevice))
            continue;
        if (DriverName(tty) == LegacyUartDriver && PortType(tty) == UnknownPortType)
            continue;
        ports.push_back("/dev/" + tty.filename().string());
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}
