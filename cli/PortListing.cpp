#include "cli/PortListing.h"

#include <libserialport.h>

#include <algorithm>
#include <cctype>

#include "sim/SimulatorPort.h"

std::vector<std::string> SystemSerialPortNames() {
    std::vector<std::string> names;
    struct sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK)
        return names;  // no enumeration means no system ports; the simulator is still offered
    for (struct sp_port** port = ports; *port != nullptr; ++port) {
        if (const char* name = sp_get_port_name(*port))
            names.emplace_back(name);
    }
    sp_free_port_list(ports);
    return names;
}

namespace {
std::string Lowered(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}
}  // namespace

std::vector<std::string> PortList(const SerialPortSource& source) {
    std::vector<std::string> ports = source();
    // In front, so that the sort, which keeps equal names in order, keeps this spelling of it.
    ports.insert(ports.begin(), SimulatorPortName);
    std::stable_sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return Lowered(a) < Lowered(b);
    });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const std::string& a, const std::string& b) { return Lowered(a) == Lowered(b); }),
                ports.end());
    return ports;
}
