#pragma once
// The ports of this machine as the window and pelorix-cli offer them, for every kind of
// programmer, and the adapters of one kind. Listing opens none of them.
#include <string>
#include <vector>

#include "chip/ProgrammerKind.h"

// The serial ports sysfs lists, then the FTDI adapters, each offered for bit-bang beside its
// tty, which stays a plain serial port, then the USBasps.
std::vector<std::string> ProgrammerPortNames();
// The port names of the adapters of that kind on the buses (for "-P all-ftdi", "-P all-usbasp"),
// listed through the calls they are opened with; none for a kind whose ports are not adapters of
// their own.
std::vector<std::string> AdapterPortNames(ProgrammerKind kind);
