#include "usb/UsbAspPorts.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "usb/SysfsUsbDevices.h"
#include "usb/UsbAspProtocol.h"

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool StartsIgnoringCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Only what reads well in a list: a serial number of blanks or control characters counts as none.
std::string Printable(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (c > ' ' && c < 0x7F) kept += c;
    return kept;
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string SocketName(const UsbDeviceInfo& device) { return "at USB " + device.BusPath(); }

}  // namespace

bool IsUsbAsp(const UsbDeviceInfo& device) {
    return device.VendorId == UsbAspVendorId && device.ProductId == UsbAspProductId &&
           device.Manufacturer == UsbAspManufacturer && device.Product == UsbAspProductName;
}

std::vector<UsbAspPort> UsbAspPorts(const std::vector<UsbDeviceInfo>& devices) {
    std::vector<UsbAspPort> ports;
    for (const UsbDeviceInfo& device : devices) {
        if (!IsUsbAsp(device)) continue;
        const std::string serial = Printable(device.Serial);
        UsbAspPort port{device, serial, std::string(UsbAspListedPrefix) + (serial.empty() ? SocketName(device) : serial),
                        ""};
        if (!serial.empty()) port.NameWithSocket = port.Name + " " + SocketName(device);
        ports.push_back(std::move(port));
    }
    std::map<std::string, int> uses;
    for (const UsbAspPort& port : ports) ++uses[Lowered(port.Name)];
    for (UsbAspPort& port : ports)
        if (!port.NameWithSocket.empty() && uses[Lowered(port.Name)] > 1) port.Name = port.NameWithSocket;
    return ports;
}

bool UsbAspPort::IsNamed(const std::string& portName) const {
    if (SameIgnoringCase(Name, portName) || (!NameWithSocket.empty() && SameIgnoringCase(NameWithSocket, portName)))
        return true;
    // The name by serial number alone, which it bears while no other USBasp shares the number.
    if (!Serial.empty() && SameIgnoringCase(UsbAspListedPrefix + Serial, portName)) return true;
    if (!StartsIgnoringCase(portName, UsbAspPortPrefix)) return false;
    const std::string rest = portName.substr(std::char_traits<char>::length(UsbAspPortPrefix));
    return (!Serial.empty() && SameIgnoringCase(Serial, rest)) || rest == Device.BusPath();
}

bool IsUsbAspPortName(const std::string& portName) {
    return SameIgnoringCase(portName, UsbAspAnyPortName) ||
           (StartsIgnoringCase(portName, UsbAspPortPrefix) &&
            portName.size() > std::char_traits<char>::length(UsbAspPortPrefix)) ||
           (StartsIgnoringCase(portName, UsbAspListedPrefix) &&
            portName.size() > std::char_traits<char>::length(UsbAspListedPrefix));
}

UsbAspChoice ChooseUsbAsp(const std::string& portName, const std::vector<UsbAspPort>& ports) {
    UsbAspChoice choice;
    if (SameIgnoringCase(portName, UsbAspAnyPortName)) {
        if (ports.size() == 1) {
            choice.Port = ports.front();
        } else if (ports.empty()) {
            choice.Failure = UsbAspOpenFailure::NoneFound;
        } else {
            choice.Failure = UsbAspOpenFailure::Several;
            for (const UsbAspPort& port : ports) choice.Names.push_back(port.Name);
        }
        return choice;
    }
    // A serial number shared by two USBasps names neither of them: the socket must say which.
    std::vector<const UsbAspPort*> named;
    for (const UsbAspPort& port : ports)
        if (port.IsNamed(portName)) named.push_back(&port);
    if (named.size() == 1) {
        choice.Port = *named.front();
    } else if (named.empty()) {
        choice.Failure = UsbAspOpenFailure::NotFound;
    } else {
        choice.Failure = UsbAspOpenFailure::Several;
        for (const UsbAspPort* port : named) choice.Names.push_back(port->Name);
    }
    return choice;
}

std::vector<std::string> UsbAspPortNames(const std::filesystem::path& sysfsRoot) {
    std::vector<std::string> names;
    for (const UsbAspPort& port : UsbAspPorts(SysfsUsbDevices(sysfsRoot))) names.push_back(port.Name);
    return names;
}

std::vector<std::string> UsbAspPortNames(UsbCalls& calls) {
    std::vector<UsbDeviceInfo> devices;
    if (calls.List(UsbAspVendorId, UsbAspProductId, devices) != UsbStatus::Done) return {};
    std::vector<std::string> names;
    for (const UsbAspPort& port : UsbAspPorts(devices)) names.push_back(port.Name);
    return names;
}
