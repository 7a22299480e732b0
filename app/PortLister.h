#pragma once
// The names of the system's serial ports, as a user sees them (device paths).
#include <functional>
#include <string>
#include <vector>

using PortLister = std::function<std::vector<std::string>()>;

// The serial ports sysfs lists (platform/TtyPortList.h); none is opened.
std::vector<std::string> SystemSerialPorts();
// The lister the main window uses; tests install a fixed list.
PortLister& ActivePortLister();
