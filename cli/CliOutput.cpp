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

int CliOutput::Finish(int status) const {
    Out.flush();
    if (Out)
        return status;
    const int failed = Fail(ExitUsageError, "the output cannot be written to standard output");
    return status == ExitSuccess ? failed : status;
}
