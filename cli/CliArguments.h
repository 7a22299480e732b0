#pragma once
// The command line of pelorix-cli: `pelorix-cli [options] COMMAND [files]`.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chip/ProgrammerKind.h"

enum class CliCommand {
    Help,
    Version,
    Devices,
    Ports,
    Programmers,
    Signature,
    Read,
    Program,
    Verify,
    BlankCheck,
    Erase,
    FuseRead,
    FuseWrite,
    Lock,
    Detect,
    JobRun,
};

struct CliArguments {
    CliCommand Command = CliCommand::Help;
    // read, program, verify: the code file and, when given, the EEPROM file.
    std::string CodeFile;
    std::optional<std::string> DataFile;

    std::optional<std::string> Port;        // -P, --port (the last one given)
    // -c, --programmer as given, and the kind it names: a port name cannot say whether a tty is
    // the bit-bang cable or another programmer. Without it, the kind the port name implies.
    std::optional<std::string> ProgrammerName;
    std::optional<ProgrammerKind> Programmer;
    // -b, --baud as given, and the rate: a programmer on a serial port (an Arduino as ISP whose
    // sketch was built for another rate, SerialUPDI faster than its default).
    std::optional<std::string> BaudText;
    std::optional<int> Baud;
    std::vector<std::string> Ports;         // job run: every -P, --port, in order
    std::string JobFile;                    // job run: the job file
    std::optional<std::string> SimChips;    // --sim-chips DIR: simulated sockets "Simulator k"
    std::optional<std::string> CountText;   // --count as given
    std::optional<int> Count;               // job run: how many chips must pass
    std::optional<std::string> Device;      // -d, --device ("auto": detect it, see DeviceIsDetected)
    std::optional<std::string> DeviceFile;  // --device-file
    std::optional<std::string> SimState;    // --sim-state
    std::optional<std::string> ChipClockText;  // --chip-clock as given (see ChipClockKHz)
    // --offset: where the first byte of a binary code file goes (program, verify).
    std::optional<std::string> OffsetText;
    std::uint32_t BinaryOffset = 0;

    // The steps of program that the flags turn off, and --lock.
    bool NoSignature = false;
    bool NoErase = false;
    bool NoBlankCheck = false;
    bool NoVerify = false;
    // --fuses-from-file: program also writes the fuses and lock byte of an ELF program.
    bool FusesFromFile = false;
    // The level the ELF program's lock byte asks for (set once the file is loaded).
    std::optional<int> FileLockLevel;
    std::optional<int> ProtectLevel;  // --lock (program) or the argument of `lock`
    // --classic: the classic line sequence instead of fast transfers.
    bool ClassicSequence = false;
    // --chip-clock MHz, in kHz: the clock the chip runs on (default: the window's saved one).
    std::optional<int> ChipClockKHz;
    // --verbose: what the link chose is told on stderr after the command (an FTDI adapter's
    // measured pin rate and SCK).
    bool Verbose = false;

    // fuse write: each NAME=VALUE as given, in order: "low", "high", "ext" for the classic fuses,
    // a fuse's name or alias for a part whose fuses go by name ("osccfg"), in any case; the
    // names are checked once the device is known.
    struct FuseValueText {
        std::string Name;
        std::string Text;
    };
    std::vector<FuseValueText> FuseValues;
    // The values to write by place in the device's list of fuses (empty where none is given),
    // once the device is known (ResolveFuseValues), and those an ELF program gives.
    std::vector<std::string> FuseTexts;
    // --user-row FILE: read, program, verify also the chip's user row (UPDI parts) into or from FILE.
    std::optional<std::string> UserRowFile;
    // fuse write: "+NAME" (program the bit) and "-NAME" (unprogram it), in the order given.
    std::vector<std::string> FuseBitChanges;
};

struct ParsedArguments {
    std::optional<CliArguments> Arguments;
    // Why the command line cannot be used, when Arguments is empty.
    std::string Error;
};

ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

// The refusal of a fuse write item that is no NAME=VALUE, +NAME or -NAME, nor a fuse any device
// has: "fuse write expects low=XX, ..., not 'lfuse=E2'".
std::string FuseValueExpected(const std::string& item);

// True for -d auto (in any case): the device is detected from the chip's signature first.
bool DeviceIsDetected(const CliArguments& args);

// The text of `pelorix-cli programmers`: a line per kind, its name for -c and what it is.
std::string ProgrammerListText();
// The text of --help.
std::string UsageText();
// The text of --version.
std::string VersionText();
