// pelorix-cli: the window's command sequences for scripts, Makefiles and production lines.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "cli/PortListing.h"
#include "link/FtdiAdapters.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CliEnvironment environment{CliOutput{std::cout, std::cerr}, isatty(STDERR_FILENO) == 1,
                               [] { return WithFtdiAdapters(SystemSerialPortNames()); }};
    return RunCli(arguments, environment);
}
