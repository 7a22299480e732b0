#pragma once
// The USB devices as sysfs shows them, without opening any: the kernel keeps each device's IDs
// and strings under /sys/bus/usb/devices/BUS-PORTS ("1-1.4"), so a port list can name every
// USBasp without touching the device (an open would wake the firmware of a busy one).
#include <filesystem>
#include <vector>

#include "usb/UsbCalls.h"

// The devices under sysfsRoot/bus/usb/devices that have a bus number and a port path: root hubs
// ("usb1") and interfaces ("1-1.4:1.0") are left out. Strings a device does not have are
// empty; a serial's index is not kept there, so SerialIndex is 0. Sorted by bus and port path.
// sysfsRoot is "/sys" but for tests; none when the folder cannot be read.
std::vector<UsbDeviceInfo> SysfsUsbDevices(const std::filesystem::path& sysfsRoot = "/sys");
