#pragma once
// The names of the system's serial ports, as a user sees them (device paths).
#include <functional>
#include <string>
#include <vector>

using PortLister = std::function<std::vector<std::string>()>;

// The lister the main window uses (SystemPortNames: opens no port); tests install a fixed list.
PortLister& ActivePortLister();
