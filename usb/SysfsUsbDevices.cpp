#include "usb/SysfsUsbDevices.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// An attribute's first line, without its line end; nothing when the device has no such file.
std::optional<std::string> Attribute(const fs::path& device, const char* name) {
    std::ifstream in(device / name);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<unsigned> Number(const std::optional<std::string>& text, int base) {
    if (!text || text->empty()) return std::nullopt;
    unsigned value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value, base);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The port path of a device: its devpath attribute ("1.4"), "0" for a root hub.
bool IsPortPath(const std::string& text) {
    if (text.empty() || text == "0" || text.front() == '.' || text.back() == '.') return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

std::vector<UsbDeviceInfo> SysfsUsbDevices(const std::filesystem::path& sysfsRoot) {
    std::vector<UsbDeviceInfo> devices;
    std::error_code error;
    for (fs::directory_iterator it(sysfsRoot / "bus" / "usb" / "devices", error), end; !error && it != end;
         it.increment(error)) {
        const fs::path device = it->path();
        const std::optional<unsigned> bus = Number(Attribute(device, "busnum"), 10);
        const std::optional<std::string> path = Attribute(device, "devpath");
        const std::optional<unsigned> vendor = Number(Attribute(device, "idVendor"), 16);
        const std::optional<unsigned> product = Number(Attribute(device, "idProduct"), 16);
        if (!bus || !path || !IsPortPath(*path) || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF)
            continue;
        UsbDeviceInfo info;
        info.Bus = static_cast<int>(*bus);
        info.PortPath = *path;
        info.VendorId = static_cast<std::uint16_t>(*vendor);
        info.ProductId = static_cast<std::uint16_t>(*product);
        info.Manufacturer = Attribute(device, "manufacturer").value_or("");
        info.Product = Attribute(device, "product").value_or("");
        info.Serial = Attribute(device, "serial").value_or("");
        devices.push_back(std::move(info));
    }
    std::sort(devices.begin(), devices.end(), [](const UsbDeviceInfo& a, const UsbDeviceInfo& b) {
        return std::tie(a.Bus, a.PortPath) < std::tie(b.Bus, b.PortPath);
    });
    return devices;
}
