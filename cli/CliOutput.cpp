#include "cli/CliOutput.h"

#include "cli/ExitStatus.h"

int CliOutput::Succeed(const std::string& text) const {
    if (!text.empty())
        Out << text << '\n';
    Out.flush();
    return ExitSuccess;
}

int CliOutput::Fail(int status, const std::string& text) const {
    Err << "pelorix-cli: " << text << '\n';
    Err.flush();
    return status;
}
