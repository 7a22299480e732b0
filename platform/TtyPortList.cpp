#include "platform/TtyPortList.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The serial core's PORT_UNKNOWN: no UART answered at the port's address.
constexpr int UnknownPortType = 0;

// Whether the tty's "type" attribute says no UART is there. Only ports of the serial core have
// the attribute (USB adapters and modems do not); a serial core port whose type is unknown
// cannot carry a signal, whatever its driver.
bool NoUartBehind(const fs::path& tty) {
    std::ifstream in(tty / "type");
    if (!in)
        return false;
    int type = UnknownPortType;
    return !(in >> type) || type == UnknownPortType;
}

}  // namespace

std::vector<std::string> SystemTtyPorts(const std::filesystem::path& sysfsRoot, const std::filesystem::path& devRoot) {
    std::vector<std::string> ports;
    std::error_code error;
    for (fs::directory_iterator it(sysfsRoot / "class" / "tty", error), end; !error && it != end;
         it.increment(error)) {
        const fs::path tty = it->path();
        // Consoles, pseudo terminals and the virtual terminals have no device behind them.
        std::error_code noDevice;
        if (!fs::exists(tty / "device", noDevice))
            continue;
        if (NoUartBehind(tty))
            continue;
        // A port without a node cannot be opened by its path, so it is not offered.
        std::error_code noNode;
        if (!fs::exists(devRoot / tty.filename(), noNode))
            continue;
        ports.push_back("/dev/" + tty.filename().string());
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}
