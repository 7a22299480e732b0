#pragma once
// The ports pelorix-cli offers: the system's serial ports, the simulated chip and the simulator's
// empty socket, and the simulated programmers of the other kinds, so that each can be tried by
// the name `ports` shows.
#include <functional>
#include <string>
#include <vector>

using SerialPortSource = std::function<std::vector<std::string>()>;

// The source's names, "Simulator", "Simulator (no chip)" and the simulated programmers' ports
// ("USBasp (simulated)", ...), sorted without regard to case, character by character, without
// repeats, as the window's port selector sorts its list.
std::vector<std::string> PortList(const SerialPortSource& source);
