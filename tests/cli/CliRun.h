#pragma once
// Runs the built pelorix-cli in a scratch directory of its own: the executable is copied there
// with copies of the shipped Device.ini and FuseBits.ini, so the window's settings it reads and the language file
// it fills are the scratch directory's, never the build's.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScratchDirectory.h"

struct CliResult {
    int Status = -1;  // the exit status, or -1 when the process did not exit normally
    std::string Out;
    std::string Err;
};

class CliScratch {
public:
    CliScratch();

    const std::filesystem::path& Dir() const { return Scratch.Path(); }
    std::string PathOf(const std::string& name) const { return Scratch.File(name).string(); }

    // Runs the copied executable with arguments, in the scratch directory, stdout and stderr
    // captured, with an English locale.
    CliResult Run(const std::vector<std::string>& arguments) const;
    // Run with stdout going to the file or device stdoutPath (Out stays empty).
    CliResult RunWithStdoutTo(const std::string& stdoutPath, const std::vector<std::string>& arguments) const;
    // The same with the locale variables given ("LANG=ja_JP.UTF-8", ...) in place of English.
    CliResult RunWithLocale(const std::vector<std::string>& locale, const std::vector<std::string>& arguments) const;

    // A run started without waiting for it, so that several can run at once.
    struct Started {
        int Pid = -1;
        std::string OutFile;
        std::string ErrFile;
        bool OwnOut = true;  // OutFile is the run's own, read and removed by Wait
    };
    Started Start(const std::vector<std::string>& arguments) const;
    CliResult Wait(const Started& run) const;
    // Run with the device file, the port Simulator, the device and a state file "chip.state".
    CliResult RunOnSimulator(const std::string& device, std::vector<std::string> arguments) const;

    // Writes an Intel HEX file of image (bytes 0xFF are left out, as the program's writer does).
    void WriteHex(const std::string& name, const std::vector<std::uint8_t>& image) const;
    // Reads an Intel HEX file into an image of length bytes.
    std::vector<std::uint8_t> ReadHex(const std::string& name, int length) const;
    void WriteText(const std::string& name, const std::string& text) const;

private:
    ScratchDirectory Scratch;
};

// A test image: length bytes, the first used bytes a pattern, the rest erased.
std::vector<std::uint8_t> PatternImage(int length, int used, std::uint8_t seed);
