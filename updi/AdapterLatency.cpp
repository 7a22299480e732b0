#include "updi/AdapterLatency.h"

#include <fstream>

std::optional<int> AdapterLatencyTimerMs(const std::string& portName, const std::filesystem::path& sysfsRoot)
{
    const std::string device = std::filesystem::path(portName).filename().string();
    if (device.empty() || device.find("..") != std::string::npos) return std::nullopt;
    std::ifstream file(sysfsRoot / "bus" / "usb-serial" / "devices" / device / "latency_timer");
    int value = -1;
    if (!(file >> value) || value < 0 || value > 255) return std::nullopt;
    return value;
}

std::string LatencyTimerAdvice(const std::string& portName, int latencyMs)
{
    if (latencyMs <= LowLatencyTimerMs) return {};
    const std::string device = std::filesystem::path(portName).filename().string();
    return "The adapter's latency timer is " + std::to_string(latencyMs) +
           " ms: every answer of the chip waits that long. Lower it to 1 ms with the udev rule "
           "Pelorix installs (61-pelorix-ftdi-latency.rules; unplug and replug the adapter), or now with: "
           "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + device + "/latency_timer";
}
