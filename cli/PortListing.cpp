#include "cli/PortListing.h"

#include <algorithm>
#include <cctype>

#include "chip/SimulatedProgrammers.h"
#include "sim/SimulatorPort.h"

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
    std::vector<std::string> simulated = {SimulatorPortName, SimulatorNoChipPortName};
    for (std::string& name : SimulatedProgrammers::PortNames()) simulated.push_back(std::move(name));
    ports.insert(ports.begin(), simulated.begin(), simulated.end());
    std::stable_sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return Lowered(a) < Lowered(b);
    });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const std::string& a, const std::string& b) { return Lowered(a) == Lowered(b); }),
                ports.end());
    return ports;
}
