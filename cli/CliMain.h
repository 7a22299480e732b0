#pragma once
// One run of pelorix-cli, from the command line to the exit status.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/PortListing.h"

struct CliEnvironment {
    CliOutput Output;
    // True when stderr is a terminal: only then the progress line and the step names are shown.
    bool ErrIsTerminal = false;
    // The system's serial ports, for the ports command.
    SerialPortSource SystemPorts;
    // True once the run is asked to stop (SIGINT, SIGTERM): the command ends at the next byte.
    std::function<bool()> StopRequested = [] { return false; };
    // Where the programmers read what the system tells of an adapter (a serial adapter's
    // latency timer for --verbose), opening nothing: "/sys" but for tests.
    std::filesystem::path SysfsRoot = "/sys";
};

int RunCli(const std::vector<std::string>& arguments, CliEnvironment& environment);
