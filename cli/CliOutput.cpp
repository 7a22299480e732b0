#include "cli/CliOutput.h"

#include "cli/ExitStatus.h"

Outcome CliOutput::Succeed(const std::string& text) const {
    if (!text.empty())
        Out << text << '\n';
    Out.flush();
    return Outcome::Done;
}

Outcome CliOutput::Fail(Outcome outcome, const std::string& text) const {
    Note(text);
    return outcome;
}

void CliOutput::Note(const std::string& text) const {
    Err << "pelorix-cli: " << text << '\n';
    Err.flush();
}

int CliOutput::Finish(int status) const {
    Out.flush();
    if (Out)
        return status;
    const Outcome failed = Fail(Outcome::FileNotWritten, "the output cannot be written to standard output");
    return status == ExitStatusFor(Outcome::Done) ? ExitStatusFor(failed) : status;
}
