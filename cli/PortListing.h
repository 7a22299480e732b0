#pragma once
// The ports pelorix-cli offers: the system's serial ports, the simulated chip and the simulator's
// empty socket.
#include <functional>
#include <string>
#include <vector>

using SerialPortSource = std::function<std::vector<std::string>()>;

// The port list as the window's port selector holds it: the source's names, "Simulator" and
// "Simulator (no chip)",
// sorted without regard to case, character by character, without repeats.
std::vector<std::string> PortList(const SerialPortSource& source);
