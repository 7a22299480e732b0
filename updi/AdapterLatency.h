#pragma once
// A USB serial adapter's latency timer: how long an FTDI chip holds a short answer before it
// sends it to the host (16 ms by default). Every turnaround of the UPDI link waits for it, so a
// high value, not the baud rate, can set the pace; --verbose tells it, and how to lower it.
// Read from sysfs (never by opening the port), under a root that tests replace.
#include <filesystem>
#include <optional>
#include <string>

// The latency timer of the adapter behind a port such as "/dev/ttyUSB0", in milliseconds, from
// <sysfsRoot>/bus/usb-serial/devices/ttyUSB0/latency_timer; nothing where the port has no such
// file (not an FTDI adapter, or a simulated port).
std::optional<int> AdapterLatencyTimerMs(const std::string& portName,
                                         const std::filesystem::path& sysfsRoot = "/sys");

// The latency timers above this are worth lowering.
inline constexpr int LowLatencyTimerMs = 1;

// What --verbose says of a latency timer: empty at 1 ms; above it, that it is high and how to
// lower it (English).
std::string LatencyTimerAdvice(const std::string& portName, int latencyMs);
