// pelorix-cli: the window's command sequences for scripts, Makefiles and production lines.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "chip/PortNames.h"
#include "cli/CliMain.h"
#include "cli/ExitStatus.h"
#include "cli/PortListing.h"
#include "cli/StopSignals.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CliEnvironment environment{CliOutput{std::cout, std::cerr}, isatty(STDERR_FILENO) == 1,
                               ProgrammerPortNames};
    InstallStopSignals();
    environment.StopRequested = StopSignalled;
    int status = ExitStatusFor(Outcome::UnexpectedError);
    try {
        status = RunCli(arguments, environment);
    } catch (const std::exception& error) {
        // Never an abort with a core dump: the chip was let out of reset and the port closed as
        // the run's programmer went; the reason is told.
        status = ExitStatusFor(environment.Output.Fail(Outcome::UnexpectedError, error.what()));
    }
    return environment.Output.Finish(status);
}
