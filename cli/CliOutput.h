#pragma once
// Where pelorix-cli writes: results on stdout, errors on stderr with the program's name in front,
// as command-line tools do so that a script's log says who complained.
#include <ostream>
#include <string>

struct CliOutput {
    std::ostream& Out;
    std::ostream& Err;

    // Writes text on stdout and gives the success status.
    int Succeed(const std::string& text) const;
    // Writes text on stderr and gives status.
    int Fail(int status, const std::string& text) const;
};
