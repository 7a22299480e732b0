#include "cli/CliArguments.h"

#include <strings.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "ProgramVersion.h"
#include "chip/ChipClockSetting.h"
#include "commands/ProgramSettings.h"
#include "device/FuseLayout.h"
#include "platform/AsciiCase.h"

namespace {

const std::map<std::string, CliCommand> CommandNames = {
    {"devices", CliCommand::Devices},     {"ports", CliCommand::Ports},
    {"programmers", CliCommand::Programmers},
    {"signature", CliCommand::Signature}, {"read", CliCommand::Read},
    {"program", CliCommand::Program},     {"verify", CliCommand::Verify},
    {"blank-check", CliCommand::BlankCheck}, {"erase", CliCommand::Erase},
    {"fuse", CliCommand::FuseRead},       {"lock", CliCommand::Lock},
    {"detect", CliCommand::Detect},       {"job", CliCommand::JobRun},
};  // "fuse" becomes FuseWrite when its first argument is "write"; "job" needs "run"


ParsedArguments Failure(std::string error) { return ParsedArguments{std::nullopt, std::move(error)}; }

// A lock level as the configuration dialog offers it: 0, 1 or 2.
std::optional<int> ParseLockLevel(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '2')
        return text[0] - '0';
    return std::nullopt;
}

// Options that take a value: the value follows as the next argument, joined to a short
// option (-PSimulator), or after "=" for a long one (--port=Simulator).
struct ValueOption {
    const char* ShortName;  // nullptr when there is none
    const char* LongName;
    std::optional<std::string> CliArguments::*Target;
    // The value may be joined to the short option. Not for -c: "-ckout" after "fuse write" must
    // stay an unknown option rather than become a programmer named "kout".
    bool JoinedShort = true;
};

const ValueOption ValueOptions[] = {
    {"-P", "--port", &CliArguments::Port},
    {"-c", "--programmer", &CliArguments::ProgrammerName, false},
    {"-b", "--baud", &CliArguments::BaudText},
    {"-d", "--device", &CliArguments::Device},
    {nullptr, "--device-file", &CliArguments::DeviceFile},
    {nullptr, "--sim-state", &CliArguments::SimState},
    {nullptr, "--chip-clock", &CliArguments::ChipClockText},
    {nullptr, "--offset", &CliArguments::OffsetText},
    {nullptr, "--user-row", &CliArguments::UserRowFile},
    {nullptr, "--sim-chips", &CliArguments::SimChips},
    {nullptr, "--count", &CliArguments::CountText},
};

struct FlagOption {
    const char* LongName;
    bool CliArguments::*Target;
};

const FlagOption FlagOptions[] = {
    {"--no-signature", &CliArguments::NoSignature},
    {"--no-erase", &CliArguments::NoErase},
    {"--no-blank-check", &CliArguments::NoBlankCheck},
    {"--no-verify", &CliArguments::NoVerify},
    {"--fuses-from-file", &CliArguments::FusesFromFile},
};

}  // namespace

std::string FuseValueExpected(const std::string& item) {
    return "fuse write expects low=XX, high=XX, ext=XX, +NAME or -NAME, not '" + item + "'";
}

namespace {

// "+NAME" or "-NAME" with a fuse bit name: letters, digits and underscores.
bool IsFuseBitChange(const std::string& text) {
    return text.size() >= 2 && (text[0] == '+' || text[0] == '-') && ValidBitName(std::string_view(text).substr(1));
}

// After "fuse write", "-CKOUT" unprograms a bit rather than naming an option. Names as the data
// sheets write them, in capitals, so that -d, -P and their joined values keep their meaning.
bool IsFuseBitUnprogramming(const std::vector<std::string>& operands, const std::string& arg) {
    if (operands.size() < 2 || operands[0] != "fuse" || operands[1] != "write" || arg.size() < 3 ||
        !IsFuseBitChange(arg))
        return false;
    for (char c : arg)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

// A byte address: decimal, or hexadecimal after 0x; nothing else may follow.
std::optional<std::uint32_t> ParseOffset(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "cable, ftdi": the names -c takes.
std::string ProgrammerKindNames() {
    std::string names;
    for (const ProgrammerKindInfo& kind : ProgrammerKinds())
        if (kind.Available) names += std::string(names.empty() ? "" : ", ") + kind.Name;
    return names;
}

// Why a port cannot be reached with a kind of programmer whose ports are of another sort (an
// FTDI adapter's name is its bit-bang; a tty is no FTDI adapter); empty when it can. The
// Simulator's ports serve every kind.
std::string ProgrammerPortMismatch(ProgrammerKind kind, const std::string& port, bool simulatedSockets) {
    const bool ftdiName = ImpliedProgrammerKind(port) == ProgrammerKind::FtdiBitBang;
    // A production run's simulated sockets are reached through a simulated programmer of any kind.
    if (simulatedSockets && StartsWith(port, "Simulator ")) return {};
    if (kind == ProgrammerKind::UsbAsp && port == "all-usbasp") return {};
    if (kind == ProgrammerKind::FtdiBitBang && !ftdiName && !StartsWith(port, "Simulator") && port != "all-ftdi")
        return "-c ftdi takes an FTDI adapter as 'pelorix-cli ports' names it, not '" + port + "'";
    if (kind != ProgrammerKind::FtdiBitBang && ftdiName)
        return "'" + port + "' is an FTDI adapter in bit-bang mode: give -c ftdi, or leave -c out";
    if (!ftdiName && PortNameFixesKind(port) && ImpliedProgrammerKind(port) != kind)
        return "'" + port + "' is a port of the " + InfoOf(ImpliedProgrammerKind(port)).Name +
               " programmer: give -c " + InfoOf(ImpliedProgrammerKind(port)).Name + ", or leave -c out";
    if (kind == ProgrammerKind::UsbAsp && !PortNameFixesKind(port))
        return "-c usbasp takes 'usb', 'usb:SERIAL' or a USBasp as 'pelorix-cli ports' names it, not '" + port + "'";
    return {};
}

// Checks that the flags given belong to the command: a flag that would be silently ignored
// is more likely a mistake in a script than an intention.
std::string MisplacedFlag(const CliArguments& args, const std::vector<std::string>& givenFlags) {
    const bool program = args.Command == CliCommand::Program;
    const bool checksSignature = program || args.Command == CliCommand::Read ||
                                 args.Command == CliCommand::Verify ||
                                 args.Command == CliCommand::FuseWrite || args.Command == CliCommand::Lock;
    for (const std::string& flag : givenFlags) {
        if (flag == "--no-signature" && checksSignature)
            continue;
        if (flag != "--no-signature" && program)
            continue;
        return flag + (flag == "--no-signature" ? " applies to program, read, verify, fuse write and lock only"
                                                : " applies to program only");
    }
    return {};
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
    CliArguments args;
    std::vector<std::string> operands;
    std::vector<std::string> givenFlags;  // program-step flags and --lock, for MisplacedFlag
    bool help = false;
    bool version = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // No option begins with a digit: "-1" is a (wrong) value such as a lock level, and is
        // refused as that rather than as an unknown option.
        const bool negativeNumber = arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-" || negativeNumber ||
            IsFuseBitUnprogramming(operands, arg)) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "-V" || arg == "--version") {
            version = true;
            continue;
        }
        // --as-designed is the option's earlier name, kept for the scripts that use it.
        if (arg == "--classic" || arg == "--as-designed") {
            args.ClassicSequence = true;
            continue;
        }
        if (arg == "--verbose") {
            args.Verbose = true;
            continue;
        }

        bool matched = false;
        for (const FlagOption& flag : FlagOptions) {
            if (arg == flag.LongName) {
                args.*flag.Target = true;
                givenFlags.push_back(arg);
                matched = true;
            }
        }
        if (matched)
            continue;

        std::optional<std::string> value;
        std::string name;
        auto takeNext = [&]() -> bool {
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        for (const ValueOption& option : ValueOptions) {
            if (option.ShortName && arg == option.ShortName) {
                name = option.ShortName;
            } else if (option.ShortName && option.JoinedShort && StartsWith(arg, option.ShortName) && arg[1] != '-') {
                name = option.ShortName;
                value = arg.substr(2);
            } else if (arg == option.LongName) {
                name = option.LongName;
            } else if (StartsWith(arg, std::string(option.LongName) + "=")) {
                name = option.LongName;
                value = arg.substr(name.size() + 1);
            } else {
                continue;
            }
            if (!value && !takeNext())
                return Failure("option " + name + " needs a value");
            if (value->empty())
                return Failure("option " + name + " needs a value");
            args.*option.Target = *value;
            if (option.Target == &CliArguments::Port)
                args.Ports.push_back(*value);
            matched = true;
            break;
        }
        if (matched)
            continue;

        if (arg == "--lock" || StartsWith(arg, "--lock=")) {
            if (arg == "--lock" && !takeNext())
                return Failure("option --lock needs a level (0, 1 or 2)");
            const std::string text = value ? *value : arg.substr(7);
            const std::optional<int> level = ParseLockLevel(text);
            if (!level)
                return Failure("lock level '" + text + "' is not 0, 1 or 2");
            args.ProtectLevel = level;
            givenFlags.push_back("--lock");
            continue;
        }
        return Failure("unknown option '" + arg + "'");
    }

    if (args.ChipClockText) {
        args.ChipClockKHz = ParseChipClockMHz(*args.ChipClockText);
        if (!args.ChipClockKHz)
            return Failure("chip clock '" + *args.ChipClockText + "' is not a clock in MHz from " +
                           ChipClockMHzText(SlowestChipClockKHz) + " to " + ChipClockMHzText(FastestChipClockKHz));
    }
    if (help) {
        args.Command = CliCommand::Help;
        return ParsedArguments{args, {}};
    }
    if (version) {
        args.Command = CliCommand::Version;
        return ParsedArguments{args, {}};
    }
    if (operands.empty())
        return Failure("no command given");

    const std::string commandName = operands.front();
    operands.erase(operands.begin());
    const auto known = CommandNames.find(commandName);
    if (known == CommandNames.end())
        return Failure("unknown command '" + commandName + "'");
    args.Command = known->second;

    switch (args.Command) {
    case CliCommand::Read:
    case CliCommand::Program:
    case CliCommand::Verify:
        if (operands.empty())
            return Failure(commandName + " needs a code file (CODE.hex)");
        if (operands.size() > 2)
            return Failure(commandName + " takes a code file and at most one EEPROM file");
        args.CodeFile = operands[0];
        if (operands.size() == 2)
            args.DataFile = operands[1];
        break;
    case CliCommand::FuseRead:
        if (operands.empty() || (operands[0] != "read" && operands[0] != "write"))
            return Failure("fuse needs 'read' or 'write'");
        if (operands[0] == "read") {
            if (operands.size() > 1)
                return Failure("fuse read takes no further arguments");
            break;
        }
        args.Command = CliCommand::FuseWrite;
        if (operands.size() == 1)
            return Failure("fuse write needs at least one of low=XX, high=XX, ext=XX, +NAME, -NAME");
        for (std::size_t k = 1; k < operands.size(); ++k) {
            const std::string& item = operands[k];
            if (IsFuseBitChange(item)) {
                args.FuseBitChanges.push_back(item);
                continue;
            }
            // NAME=VALUE: which fuses a name may give is the device's to say, once it is known.
            const std::size_t equals = item.find('=');
            const std::string name = equals == std::string::npos ? std::string() : item.substr(0, equals);
            if (!ValidBitName(name))
                return Failure(FuseValueExpected(item));
            for (const CliArguments::FuseValueText& given : args.FuseValues)
                if (SameIgnoringAsciiCase(given.Name, name))
                    return Failure("fuse " + name + " is given twice");
            args.FuseValues.push_back({name, item.substr(equals + 1)});
            if (args.FuseValues.back().Text.empty())
                return Failure("fuse " + name + " needs a hexadecimal value");
        }
        break;
    case CliCommand::JobRun:
        if (operands.size() != 2 || operands[0] != "run")
            return Failure("job needs 'run' and a job file (job run JOB.ini)");
        args.JobFile = operands[1];
        break;
    case CliCommand::Lock: {
        if (operands.size() != 1)
            return Failure("lock needs one level (0, 1 or 2)");
        const std::optional<int> level = ParseLockLevel(operands[0]);
        if (!level)
            return Failure("lock level '" + operands[0] + "' is not 0, 1 or 2");
        args.ProtectLevel = level;
        break;
    }
    default:
        if (!operands.empty())
            return Failure(commandName + " takes no arguments");
        break;
    }

    // The rate is measured only by opening an adapter, which a listing never does: it would
    // hold the reset of whatever chip is on the cable.
    const bool reachesChip = args.Command != CliCommand::Devices && args.Command != CliCommand::Ports &&
                             args.Command != CliCommand::Programmers;
    if (args.Verbose && !reachesChip)
        return Failure("--verbose applies to the commands that reach the chip; " + commandName + " opens no port");
    const std::string misplaced = MisplacedFlag(args, givenFlags);
    if (!misplaced.empty())
        return Failure(misplaced);
    if ((args.SimChips || args.CountText) && args.Command != CliCommand::JobRun)
        return Failure(std::string(args.SimChips ? "--sim-chips" : "--count") + " applies to job run only");
    if (args.Command != CliCommand::JobRun && args.Ports.size() > 1)
        return Failure("--port is given more than once; only job run takes several");
    if (args.ProgrammerName) {
        args.Programmer = ProgrammerKindNamed(*args.ProgrammerName);
        if (!args.Programmer)
            return Failure("programmer '" + *args.ProgrammerName + "' is none of " + ProgrammerKindNames() +
                           " (see 'pelorix-cli programmers')");
        const bool sockets = args.Command == CliCommand::JobRun && args.SimChips;
        for (const std::string& port : args.Ports) {
            if (const std::string mismatch = ProgrammerPortMismatch(*args.Programmer, port, sockets); !mismatch.empty())
                return Failure(mismatch);
        }
    }
    if (args.BaudText) {
        const std::string& text = *args.BaudText;
        const bool digits = !text.empty() && text.size() <= 7 && text.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(text) < SlowestProgrammerBaud || std::stoi(text) > FastestProgrammerBaud)
            return Failure("baud rate '" + text + "' is not a number of baud (300 to 4000000)");
        args.Baud = std::stoi(text);
        // A production run's ports take their kinds from the job too: the run says which port's
        // kind takes no rate.
        const std::optional<ProgrammerKind> kind =
            args.Programmer ? args.Programmer
            : args.Port && args.Command != CliCommand::JobRun
                ? std::optional<ProgrammerKind>(ImpliedProgrammerKind(*args.Port))
                : std::nullopt;
        if (kind && DefaultBaudOf(*kind) == 0)
            return Failure("-b applies to the programmers on a serial port (arduino-isp, serialupdi)");
    }
    if (args.CountText) {
        const std::string& text = *args.CountText;
        const bool digits = !text.empty() && text.size() <= 9 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(text) < 1)
            return Failure("count '" + text + "' is not a number of chips (1 or more)");
        args.Count = std::stoi(text);
    }
    if (args.UserRowFile && args.Command != CliCommand::Read && args.Command != CliCommand::Program &&
        args.Command != CliCommand::Verify)
        return Failure("--user-row applies to read, program and verify only");
    if (args.OffsetText) {
        if (args.Command != CliCommand::Program && args.Command != CliCommand::Verify)
            return Failure("--offset applies to program and verify only");
        const std::optional<std::uint32_t> offset = ParseOffset(*args.OffsetText);
        if (!offset)
            return Failure("offset '" + *args.OffsetText + "' is not a number (decimal, or hexadecimal after 0x)");
        args.BinaryOffset = *offset;
    }
    return ParsedArguments{args, {}};
}

bool DeviceIsDetected(const CliArguments& args) {
    return args.Device && strcasecmp(args.Device->c_str(), "auto") == 0;
}

std::string ProgrammerListText() {
    std::string text;
    for (const ProgrammerKindInfo& kind : ProgrammerKinds()) {
        if (!kind.Available) continue;
        std::string name = kind.Name;
        name.resize(std::max<std::size_t>(name.size() + 2, 14), ' ');
        text += name + kind.Label + ": " + kind.Description + "\n";
    }
    return text;
}

std::string VersionText() { return std::string("pelorix-cli ") + ProgramVersion + "\n"; }

// Every line within 80 columns, the width of a terminal; pelorix-cli(1) says the same at length
// and has an entry for every command and option named here.
std::string UsageText() {
    return R"(Usage: pelorix-cli [options] COMMAND [files]

Programs Atmel AVR microcontrollers in the circuit through a serial-port cable,
an FTDI adapter, a USBasp, an Arduino as ISP or, for the UPDI parts, a
SerialUPDI adapter, with the devices of Device.ini, like the Pelorix window.

Commands:
  devices                     list the devices of Device.ini, then those that
                              /etc/pelorix/Device.ini and ~/.config/pelorix/
                              Device.ini add or replace (each with its file)
  ports                       list the ports (FTDI adapters, USBasps and the
                              simulated programmers included)
  programmers                 list the kinds of programmer that -c takes
  signature                   read the chip's signature and compare it with
                              the device's
  read CODE.hex [EEPROM.eep]  read the chip into the files (and with --user-row
                              a UPDI part's user row)
  program CODE.hex [EEPROM.eep]
                              program the chip from the files
  verify CODE.hex [EEPROM.eep]
                              compare the chip with the files
  blank-check                 check that code memory and EEPROM are erased
  erase                       erase the chip (a locked UPDI part too, which it
                              unlocks by the chip-erase key)
  fuse read                   print the fuses as low=XX high=XX ext=XX (a chip
                              with fewer fuses, as FuseBits.ini knows them,
                              shows fewer), then the names of the programmed
                              bits; a UPDI part's as name=XX for each of its
                              fuses (wdtcfg=00 bodcfg=00 osccfg=7E ...)
  fuse write low=XX high=XX ext=XX +NAME -NAME
                              write the fuses given (hexadecimal, any of the
                              three); +NAME programs a bit (0), -NAME
                              unprograms it (1), in the value given or else in
                              the one read from the chip; a UPDI part's by its
                              fuses' names or aliases in any case (osccfg=01
                              syscfg0=F6)
  lock LEVEL                  write the lock bits: 0 none, 1 program disable,
                              2 program and verify disable (a UPDI part: 1 or
                              2 lock it, and only erase unlocks it)
  detect                      read the chip's signature and print the device
                              of Device.ini that has it
  job run JOB.ini             a production run: one worker per --port, all at
                              once, each waiting for a chip, programming it as
                              the job file says (a serial number each),
                              logging it, and waiting for it to be taken out;
                              until --count chips have passed, the job's
                              serial numbers run out, or Ctrl+C

Files: Intel HEX, Motorola S-records (.srec, .s19, .s28, .s37), raw binary
(.bin) and, for program and verify, AVR ELF programs (.elf); files are read by
what they hold (a binary one by its name), and read writes each file in the
format its name says (anything else Intel HEX). An ELF program gives the code
memory and, without an EEPROM file, its EEPROM bytes; one built for another
device (its .signature) is refused before the chip is touched.

The chip's EEPROM is written, verified and read only when an EEPROM file is
given, or an ELF program holds EEPROM bytes (the chip erase of program still
erases it, and its blank check still checks it). fuse write and lock check the
signature first, so that a wrong chip keeps its fuses and lock bits. fuse write
keeps the chip programmable (SPIEN programmed, RSTDISBL and DWEN unprogrammed;
on a UPDI part the UPDI pin's setting in SYSCFG0) and prints a value it had to
change as it was written.

Options:
  -P, --port PORT        serial port, FTDI adapter as 'ports' names it
                         (synchronous bit-bang), USBasp ('usb' for the one
                         there is, usb:SERIAL, or its name in 'ports'), or
                         a simulated one as 'ports' names it: Simulator,
                         USBasp (simulated), SerialUPDI (simulated) ...
                         (default: the window's saved port)
  -c, --programmer KIND  the kind of programmer on the port, as 'programmers'
                         lists them (default: an FTDI adapter's name is its
                         bit-bang, a USBasp's the USBasp, every other port the
                         serial cable; job run: the job's Programmer=)
  -b, --baud BAUD        the rate of a programmer on a serial port (default:
                         19200 for arduino-isp, the sketch's own; 115200 for
                         serialupdi; job run: the job's Baud=)
  -d, --device DEVICE    device, a section of Device.ini in any case (default:
                         the window's saved device); auto: detect it from the
                         chip's signature before the command
  --device-file PATH     the device file (default: Device.ini beside the
                         program, or in share/pelorix for an installed one);
                         the files of /etc/pelorix and ~/.config/pelorix still
                         add to it
  --no-signature         program, read, verify, fuse write, lock: do not check
                         the signature first
  --no-erase             program: do not erase the chip first
  --no-blank-check       program: do not check that the chip is blank before
                         writing
  --no-verify            program: do not verify after writing
  --lock LEVEL           program: write the lock bits of LEVEL at the end
  --fuses-from-file      program: after the memories, write the fuses and then
                         the lock bits that the ELF program gives, as fuse
                         write and lock do (without it they are left alone,
                         and a note says so)
  --user-row FILE        read, program, verify: a UPDI part's user row too, into
                         or from FILE (Intel HEX, S-records or binary)
  --offset ADDRESS       program, verify: where a binary (.bin) code file
                         begins in code memory (default 0; decimal, or
                         hexadecimal after 0x)
  --sim-state FILE       Simulator: keep the simulated chip in FILE between
                         runs (a new FILE takes the chip of -d DEVICE; it
                         cannot be detected)
  --classic              send the classic line sequence (four line changes per
                         bit, a wait after every byte loaded into a page)
                         instead of fast transfers, which put the same bytes
                         into the chip with fewer line operations and waits;
                         the window uses the classic one unless its option
                         "Fast transfers" is on
  --chip-clock MHZ       the clock the chip runs on, 0.1 to 32 (default: the
                         window's saved chip clock, else 1, the factory clock
                         of most parts); an FTDI adapter and a USBasp keep
                         SCK slow enough for it, so a chip on a crystal
                         programs faster with the crystal's frequency given.
                         A chip that cannot be read at that rate is read at
                         the 1 MHz rate, once (a USBasp: at its slowest SCK),
                         and the run says so (job run: every chip of the run
                         runs on that clock)
  --count N              job run: end once N chips have passed (default: run
                         until stopped)
  --sim-chips DIR        job run: simulated adapters "Simulator 1" ..
                         "Simulator N", socket k's chip kept in DIR/k.chip (a
                         file that appears is a chip plugged in, one that goes
                         is a chip pulled out); without --port, every socket
                         of DIR runs
  -P all-ftdi            job run: every FTDI adapter plugged in, one worker
                         each
  -P all-usbasp          job run: every USBasp plugged in, one worker each
  --verbose              tell on stderr what the link chose: an FTDI adapter's
                         measured pin rate and the SCK that follows from it,
                         a USBasp's SCK, the ArduinoISP sketch's version; a
                         UPDI chip's System Information Block and UPDI
                         clock, and a serial adapter's latency timer where it
                         is high, with how to lower it (the commands that
                         reach the chip only: ports opens no adapter)
  -h, --help             show this help
  -V, --version          show the version

The window's saved device, port and chip clock come from the window's settings
file, named after the window: pelorix.ini for pelorix-cli, pelorix-1.2.ini for
pelorix-1.2-cli (the window renamed pelorix-1.2). It lies beside this program
when this program's folder is writable or the file is already there, else in
$XDG_CONFIG_HOME/pelorix (~/.config/pelorix), as for the window.

SIGINT (Ctrl+C) or SIGTERM stops the command at the next byte with the chip out
of reset: it ends with "Stopped" and status 1, and read then writes no file. A
run that waits for a state file another Pelorix program holds says so, and
stops the same way.

Exit status: 0 success; 1 the operation failed (signature, verify, blank check,
erase, read, detect, or an image file with a checksum error or beyond the
device, or built for another device) or was stopped, or the programmer may
still hold the chip in reset; 2 usage error, a file that cannot be used, or a
port that cannot be opened. job run: 0 when the run ended as asked (its count
reached; without --count, by Ctrl+C or when its serial numbers ran out) with
every chip passed and no adapter lost, else 1; 2 for a job refused before
anything was sent.

Example, against the simulated chip:
  pelorix-cli -P Simulator -d ATmega328P --sim-state chip program blink.hex
Through a USBasp, and an Arduino running the ArduinoISP sketch:
  pelorix-cli -P usb -d ATmega328P program blink.hex
  pelorix-cli -c arduino-isp -P /dev/ttyACM0 -d ATmega328P program blink.hex

See pelorix-cli(1) for the whole manual.
)";
}
