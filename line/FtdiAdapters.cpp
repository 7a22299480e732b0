#include "line/FtdiAdapters.h"

#include <strings.h>

#include <algorithm>
#include <map>

#include "platform/TtyPortList.h"

namespace {

struct ChipKind {
    std::uint16_t Release;  // bcdDevice
    const char* Name;
    int Channels;
};

// The chips with synchronous bit-bang, by the bcdDevice libftdi tells them apart by. The FT-X
// family (FT230X, FT231X, FT234XD, ...) shares one value.
constexpr ChipKind ChipKinds[] = {
    {0x0500, "FT2232D", 2}, {0x0600, "FT232R", 1},  {0x0700, "FT2232H", 2},
    {0x0800, "FT4232H", 4}, {0x0900, "FT232H", 1}, {0x1000, "FT-X", 1},
};

const ChipKind* KindOf(const FtdiUsbDevice& device) {
    for (const ChipKind& kind : ChipKinds)
        if (kind.Release == device.Release) return &kind;
    return nullptr;
}

// Only what reads well in a list: a serial number of blanks or control characters counts as
// none.
std::string Printable(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (c > ' ' && c < 0x7F) kept += c;
    return kept;
}

std::string SocketOf(const FtdiUsbDevice& device) {
    return "at USB " + std::to_string(device.Bus) + "-" + device.PortPath;
}

std::string ChannelSuffix(const ChipKind& kind, int channel) {
    if (kind.Channels == 1) return "";
    return std::string(" channel ") + static_cast<char>('A' + channel);
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::vector<FtdiAdapter> FtdiAdapters(const std::vector<FtdiUsbDevice>& devices) {
    std::vector<FtdiAdapter> adapters;
    for (const FtdiUsbDevice& device : devices) {
        const ChipKind* kind = KindOf(device);
        if (kind == nullptr) continue;
        const std::string serial = Printable(device.Serial);
        const std::string head = std::string(FtdiPortPrefix) + kind->Name + " ";
        for (int channel = 0; channel < kind->Channels; ++channel) {
            const std::string name =
                head + (serial.empty() ? SocketOf(device) : serial) + ChannelSuffix(*kind, channel);
            adapters.push_back({device, channel, name, serial.empty() ? "" : name + " " + SocketOf(device)});
        }
    }
    // Cheap copies of the FT232R often share one serial number; those are told apart by socket.
    std::map<std::string, int> uses;
    for (const FtdiAdapter& adapter : adapters) ++uses[Lowered(adapter.Name)];
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (!adapters[i].NameWithSocket.empty() && uses[Lowered(adapters[i].Name)] > 1)
            adapters[i].Name = adapters[i].NameWithSocket;
    }
    return adapters;
}

bool FtdiAdapter::IsNamed(const std::string& portName) const {
    return strcasecmp(Name.c_str(), portName.c_str()) == 0 ||
           (!NameWithSocket.empty() && strcasecmp(NameWithSocket.c_str(), portName.c_str()) == 0);
}

std::vector<std::string> FtdiAdapterPortNames(FtdiCalls& calls) {
    std::vector<FtdiUsbDevice> devices;
    std::vector<std::string> names;
    if (!calls.FindAll(devices)) return names;
    for (const FtdiAdapter& adapter : FtdiAdapters(devices)) names.push_back(adapter.Name);
    return names;
}

std::vector<std::string> FtdiAdapterPortNames() { return FtdiAdapterPortNames(*MakeFtdiCalls()); }

std::vector<std::string> SystemPortNames() {
    std::vector<std::string> ports = SystemTtyPorts();
    for (std::string& adapter : FtdiAdapterPortNames()) ports.push_back(std::move(adapter));
    return ports;
}

bool IsFtdiPortName(const std::string& portName) {
    const std::size_t length = std::char_traits<char>::length(FtdiPortPrefix);
    return portName.size() > length && strncasecmp(portName.c_str(), FtdiPortPrefix, length) == 0;
}
