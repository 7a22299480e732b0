#include "cli/CliMain.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <strings.h>

#include "chip/ChipClockSetting.h"
#include "chip/PinRateText.h"
#include "cli/ChipCommands.h"
#include "cli/CliArguments.h"
#include "cli/CliHost.h"
#include "cli/DetectCommand.h"
#include "cli/DeviceChoice.h"
#include "cli/ExitStatus.h"
#include "cli/ImageFiles.h"
#include "cli/JobRunCommand.h"
#include "cli/LinkTroubleReport.h"
#include "cli/ProgressLine.h"
#include "cli/SimulatedLine.h"
#include "cli/WindowSettings.h"
#include "commands/ChipChangesText.h"
#include "commands/CommandOutcome.h"
#include "commands/DeviceDetection.h"
#include "commands/FuseText.h"
#include "device/DeviceFiles.h"
#include "device/DeviceParams.h"
#include "device/DeviceRecord.h"
#include "device/LockLevels.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "hexfile/ElfReadMessage.h"
#include "hexfile/ImageFormat.h"
#include "lang/CMultiLang.h"
#include "lang/UserLanguage.h"

#include "chip/OpenProgrammer.h"
#include "chip/SimulatedProgrammers.h"
#include "platform/ExecutablePath.h"
#include "platform/FileRead.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolders.h"
#include "platform/TextCodecs.h"
#include "sim/SimulatorPort.h"

namespace {

// Where a "Signature Error" sends the user: detect names the chip's device.
constexpr const char* DetectCommandPointerMessage = "pelorix-cli detect finds the device of the chip";

Outcome UsageError(const CliOutput& output, const std::string& text) {
    output.Fail(Outcome::UsageError, text);
    output.Err << "Try 'pelorix-cli --help' for more information.\n";
    return Outcome::UsageError;
}

// The device and port the window beside this program saved at its last exit: the defaults when
// the command line names none. Read only; the window's selection is its own to change.
struct WindowSelection {
    std::string Device;
    std::string Port;
    int ChipClockKHz = FactoryChipClockKHz;
};

WindowSelection SavedWindowSelection() {
    const IniFile settings(WindowSettingsFileInUse(ExecutablePath()));
    return {settings.ReadString("MainSetting", "Device", ""), settings.ReadString("MainSetting", "Port", ""),
            LoadChipClockKHz(settings, FactoryChipClockKHz)};
}

// The port names match as the window's port list does, without regard to case; the simulator's
// names are then spelt as the line expects them.
std::string CanonicalPort(const std::string& port) {
    for (const char* name : {SimulatorPortName, SimulatorNoChipPortName})
        if (strcasecmp(port.c_str(), name) == 0) return name;
    return port;
}

bool IsSimulator(const std::string& port) { return port == SimulatorPortName; }
bool IsEmptySimulator(const std::string& port) { return port == SimulatorNoChipPortName; }

ProgramSettings SettingsFor(const CliArguments& args, const WindowSelection& saved) {
    ProgramSettings settings;  // the configuration dialog's built-in defaults
    settings.SigCheckOnRead = !args.NoSignature;
    settings.SigCheckOnVerify = !args.NoSignature;
    settings.Signature = !args.NoSignature;
    settings.ChipErase = !args.NoErase;
    settings.BankCheck = !args.NoBlankCheck;
    settings.WriteProg = true;
    // Without an EEPROM file the chip's EEPROM is not written (nor verified): what it holds after
    // the run is what the chip erase left, or what it held before with --no-erase.
    settings.WriteData = args.DataFile.has_value();
    // Read and verify likewise leave the EEPROM alone without an EEPROM file.
    settings.ReadVerifyEeprom = args.DataFile.has_value();
    // Fuses have their own command; a program run never writes them.
    settings.WriteFuse = false;
    settings.Verify = !args.NoVerify;
    settings.Protect = args.Command == CliCommand::Program && args.ProtectLevel.has_value();
    settings.ProtectLevel = args.ProtectLevel.value_or(0);
    // The command line is fast unless the classic sequence is asked for.
    settings.FastTransfers = !args.ClassicSequence;
    settings.ChipClockKHz = args.ChipClockKHz.value_or(saved.ChipClockKHz);
    return settings;
}

// Whether any device of the catalogue has a fuse of that name: the classic ones, or a name or
// alias of a part whose fuses go by name.
bool AnyDeviceHasFuse(const DeviceCatalogue& devices, const std::string& name) {
    if (FuseOfKey(nullptr, name))
        return true;
    for (const CatalogueDevice& device : devices.Devices())
        if (FusesGoByName(&device.Record) && device.Record.FindFuse(name))
            return true;
    return false;
}

// The values of fuse write at their places in the device's list of fuses (args.FuseTexts);
// Done, or UsageError after saying which name the device has not, or which value is no number.
// record: the device's (nullptr for the built-in one).
Outcome ResolveFuseValues(CliArguments& args, const DeviceRecord* record, const CliOutput& output,
                          const CliTranslator& translate) {
    args.FuseTexts.assign(static_cast<std::size_t>(FusePlaceCount(record)), std::string());
    for (const CliArguments::FuseValueText& given : args.FuseValues) {
        const std::optional<int> fuse = FuseOfKey(record, given.Name);
        if (!fuse)
            return output.Fail(Outcome::UsageError, translate(NoSuchFuseMessage) + ": " + given.Name);
        std::string& text = args.FuseTexts[static_cast<std::size_t>(*fuse)];
        // A name and its alias (append, codesize) are one fuse.
        if (!text.empty())
            return UsageError(output, "fuse " + given.Name + " is given twice");
        if (!ParseFuseText(given.Text))
            return UsageError(output, given.Name + "=" + given.Text + ": " + translate(FuseTextRefusal));
        text = given.Text;
    }
    return Outcome::Done;
}

// With --fuses-from-file: the ELF program's fuses become the values to write (as fuse write
// takes them) and its lock byte a lock level; refused when the file has none, more fuses than
// any chip, or a lock byte that no level writes. Without it, a program that has them is told
// that they stay as they are.
Outcome TakeFusesFromFile(CliArguments& args, const std::optional<ElfContents>& elf, const CliOutput& output,
                          const CliTranslator& translate, CliHost* host, const DeviceRecord* record) {
    const bool fileHasThem = elf && (!elf->Fuses.empty() || elf->Lock);
    if (!args.FusesFromFile) {
        if (fileHasThem && args.Command == CliCommand::Program)
            output.Note(args.CodeFile + ": " + translate(FusesLeftAloneMessage));
        return Outcome::Done;
    }
    if (!fileHasThem)
        return UsageError(output, args.CodeFile + ": " + translate(NoFusesInFileMessage));
    const std::optional<std::vector<int>> places = FuseFilePlaces(record, elf->Fuses.size());
    if (!places)
        return output.Fail(Outcome::NotSupported, args.CodeFile + ": " + translate(NoSuchFuseMessage));
    if (elf->Lock && args.ProtectLevel)
        return UsageError(output, "--lock and the lock byte of " + args.CodeFile + " both ask for the lock bits");
    for (std::size_t k = 0; k < elf->Fuses.size(); ++k) {
        if ((*places)[k] < 0)
            continue;
        char text[4];
        std::snprintf(text, sizeof text, "%02X", elf->Fuses[k]);
        args.FuseTexts[static_cast<std::size_t>((*places)[k])] = text;
    }
    if (elf->Lock) {
        const int level = LockLevelOfByte(*elf->Lock);
        if (level < 0) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "%02X", *elf->Lock);
            return output.Fail(Outcome::NotSupported,
                               args.CodeFile + ": " + translate(LockByteNotALevelMessage) + " (" + shown + ")");
        }
        args.FileLockLevel = level;
    }
    if (host)
        host->SetFuseTexts(args.FuseTexts);
    return Outcome::Done;
}

// Loads the files program and verify compare the chip with, and makes sure read can write its
// files, before anything is sent to the chip. An ELF program built for another device is
// refused here, before the chip is touched; its EEPROM bytes, when no EEPROM file is named, are
// written and verified with the code (host then writes the EEPROM too).
// record: the device's (nullptr for the built-in one a detection starts from); userRow: the image
// of --user-row, sized to the device's user row here.
Outcome PrepareFiles(CliArguments& args, const CliOutput& output, const CliTranslator& translate, CliHost* host,
                     const DeviceRecord* record, std::vector<std::uint8_t>& userRow) {
    if (args.UserRowFile) {
        const MemoryInfo* row = record ? record->Find(Memory::UserRow) : nullptr;
        if (!row)
            return UsageError(output, "--user-row: " + translate(NoUserRowMessage));
        userRow.assign(row->Size, 0xFF);
        if (host)
            host->UseUserRowImage(&userRow);
    }
    if (args.Command == CliCommand::Program || args.Command == CliCommand::Verify) {
        // Other files carry their addresses: an offset would be ignored without a word.
        if (args.OffsetText && ImageFormatOfFile(args.CodeFile) != ImageFormat::Binary)
            return UsageError(output, "--offset applies to a binary (.bin) code file only");
        if (const Outcome loaded =
                LoadImageFile(args.CodeFile, CodeBuffer, "code memory", output, translate, args.BinaryOffset);
            loaded != Outcome::Done)
            return loaded;
        const std::optional<ElfContents> elf = ElfProgramContents(args.CodeFile);
        if (elf && elf->Signature && ElfSignatureValue(*elf->Signature) != DeviceParams.Signature) {
            char shown[16];
            std::snprintf(shown, sizeof shown, "%02X %02X %02X", (*elf->Signature)[0], (*elf->Signature)[1],
                          (*elf->Signature)[2]);
            return output.Fail(Outcome::SignatureMismatch,
                               args.CodeFile + ": " + translate(ElfForOtherDeviceMessage) + " (" + shown + ")");
        }
        // Fuses or a signature alone would have the chip erased and "Program End" said.
        if (args.Command == CliCommand::Program && elf && elf->Code.empty() && (args.DataFile || elf->Eeprom.empty()))
            return output.Fail(Outcome::FileMalformed, args.CodeFile + ": " + translate(NoCodeInFileMessage));
        if (const Outcome taken = TakeFusesFromFile(args, elf, output, translate, host, record); taken != Outcome::Done)
            return taken;
        if (args.UserRowFile) {
            if (ImageFormatOfFile(*args.UserRowFile) == ImageFormat::Elf)
                return UsageError(output, *args.UserRowFile + ": --user-row takes a .hex, .srec or .bin file");
            if (const Outcome loaded = LoadImageFile(*args.UserRowFile, userRow, "user row", output, translate);
                loaded != Outcome::Done)
                return loaded;
        }
        if (args.DataFile)
            return LoadImageFile(*args.DataFile, DataBuffer, "EEPROM", output, translate);
        if (elf && !elf->Eeprom.empty()) {
            if (const Outcome loaded = LoadImageFile(args.CodeFile, DataBuffer, "EEPROM", output, translate);
                loaded != Outcome::Done)
                return loaded;
            if (host)
                host->UseEepromImage();
        }
    }
    if (args.Command == CliCommand::Read) {
        for (const std::optional<std::string>& file :
             {std::optional<std::string>(args.CodeFile), args.DataFile, args.UserRowFile}) {
            if (file && ImageFormatForName(*file) == ImageFormat::Elf)
                return UsageError(output, *file + ": " + translate(ElfNotWrittenMessage));
            if (file && !OutputPlaceExists(*file))
                return UsageError(output, *file + ": " + translate("File Save Error"));
        }
    }
    return Outcome::Done;
}

// Whether the EEPROM comes with the code file: an ELF program with EEPROM bytes and no EEPROM
// file named.
bool EepromFromCodeFile(const CliArguments& args) {
    if (args.DataFile || (args.Command != CliCommand::Program && args.Command != CliCommand::Verify))
        return false;
    const std::optional<ElfContents> elf = ElfProgramContents(args.CodeFile);
    return elf && !elf->Eeprom.empty();
}

// The run, to the outcome its exit status is chosen from.
Outcome Run(const std::vector<std::string>& arguments, CliEnvironment& environment) {
    const CliOutput& output = environment.Output;
    const ParsedArguments parsed = ParseArguments(arguments);
    if (!parsed.Arguments)
        return UsageError(output, parsed.Error);
    // The files loaded add to the arguments: the fuses and lock level of an ELF program.
    CliArguments args = *parsed.Arguments;

    switch (args.Command) {
    case CliCommand::Help:
        output.Out << UsageText();
        return Outcome::Done;
    case CliCommand::Version:
        output.Out << VersionText();
        return Outcome::Done;
    case CliCommand::Ports:
        for (const std::string& port : PortList(environment.SystemPorts))
            output.Out << port << '\n';
        return Outcome::Done;
    case CliCommand::Programmers:
        output.Out << ProgrammerListText();
        return Outcome::Done;
    default:
        break;
    }

    // The device file (--device-file in place of the shipped one) and the files that add to it.
    const std::filesystem::path deviceFile =
        args.DeviceFile ? std::filesystem::path(*args.DeviceFile) : ShippedDeviceFile();
    if (args.Command == CliCommand::Devices) {
        std::string error;
        const DeviceCatalogue devices = LoadCliDevices(deviceFile, error);
        if (!error.empty())
            return output.Fail(Outcome::UsageError, error);
        NoteDeviceFileProblems(devices, output);
        output.Out << DeviceListText(devices);
        return Outcome::Done;
    }

    // From here on every command talks to the chip.
    CMultiLang lang(SettingsFolder() / ExecutablePath().filename(), UserLanguageId(), ShippedFilesFolder());
    // A stop ends a wait for the language file's lock too; that text is then not recorded.
    lang.SetLockGiveUp(environment.StopRequested);
    const CliTranslator translate = [&lang](const std::string& english) {
        return lang.Translate(english, "Default");
    };
    // The run goes on in English, but the user learns why the language file was not used.
    if (lang.LangFileProblem != FileReadProblem::None)
        output.Err << "pelorix-cli: " << lang.LangFilePath.string() << ": "
                   << translate(FileReadProblemText(lang.LangFileProblem)) << '\n';
    std::string deviceFileError;
    const DeviceCatalogue devices = LoadCliDevices(deviceFile, deviceFileError, translate);
    NoteDeviceFileProblems(devices, output, translate);
    // The job check says itself why its device is not there.
    if (args.Command == CliCommand::JobRun)
        return RunJob(args, environment, translate, devices);
    if (!deviceFileError.empty())
        return UsageError(output, deviceFileError);

    // A fuse name that no device has is a mistake of the command line, refused as one before
    // anything else is looked at; whether the device has it is known once the device is.
    for (const CliArguments::FuseValueText& given : args.FuseValues)
        if (!AnyDeviceHasFuse(devices, given.Name))
            return UsageError(output, FuseValueExpected(given.Name + "=" + given.Text));

    const WindowSelection saved = SavedWindowSelection();
    // A device to be detected starts from one that can read the signature; see StartingDevice.
    const bool detecting = args.Command == CliCommand::Detect || DeviceIsDetected(args);
    DeviceLookup lookup = detecting ? StartingDevice(devices, args, saved.Device, translate)
                                    : FindDevice(devices, args.Device.value_or(saved.Device), translate);
    if (!lookup.Device)
        return UsageError(output, lookup.Error);

    const std::string port = CanonicalPort(args.Port.value_or(saved.Port));
    if (port.empty())
        return UsageError(output, "no port selected: give one with -P PORT (see 'pelorix-cli ports')");
    if (args.SimState && !IsSimulator(port))
        return UsageError(output, "--sim-state applies to the port Simulator only");

    const ProgrammerKind kind = args.Programmer.value_or(ImpliedProgrammerKind(port));
    if (args.Baud && HighestBaudOf(kind) > 0 && *args.Baud > HighestBaudOf(kind))
        return UsageError(output, "-b " + std::to_string(*args.Baud) + ": a UPDI chip takes at most " +
                                      std::to_string(HighestBaudOf(kind)) + " baud, at its fastest UPDI clock");
    // A detection on a programmer of the other programming interface starts from no device: it
    // finds whichever part of its own interface is there. A UPDI part it starts from stays the
    // part in the simulated socket.
    const DeviceRecord* startedFrom = lookup.Device->Record;
    const bool detectingUpdi = detecting && KindReachesUpdi(kind);
    if (detecting && ProgrammerMismatch(kind, lookup.Device->Record))
        lookup.Device = BuiltInChoice(devices);

    // The device of -d auto is known only after detection: its fuses are found then.
    if (!DeviceIsDetected(args)) {
        if (const Outcome resolved = ResolveFuseValues(args, lookup.Device->Record, output, translate);
            resolved != Outcome::Done)
            return resolved;
    }

    DeviceParams = lookup.Device->Params;
    AllocateImages();
    // Fuse bits by name and the guard of fuse writes. A damaged or unreadable file is said on
    // stderr and the run goes on with the built-in fuse bits, as the window does.
    if (const FuseLayoutNotice notice = SelectFuseLayout(lookup.Device->FuseBits))
        output.Note(translate(notice.Message) + " " + notice.Detail);

    // The files are sized to the device, which -d auto knows only after detection.
    std::vector<std::uint8_t> userRow;
    if (!DeviceIsDetected(args)) {
        if (const Outcome prepared = PrepareFiles(args, output, translate, nullptr, lookup.Device->Record, userRow);
            prepared != Outcome::Done)
            return prepared;
    }

    // The simulated chip, where the port is the Simulator's. The programmer closes its line when
    // it goes; it is declared after the simulated chip, so that it goes first: the line is never
    // closed on a chip that is gone, even when an error unwinds.
    if (const std::optional<std::string> mismatch = ProgrammerMismatch(kind, lookup.Device->Record))
        return UsageError(output, DisplayText(lookup.Device->Name) + ": " + translate(*mismatch));
    std::unique_ptr<SimulatedLine> simulator;
    std::unique_ptr<SimulatedProgrammers> simulatedProgrammers;
    ProgrammerEnvironment programmerEnvironment;
    programmerEnvironment.ProgramWideLine = true;
    programmerEnvironment.Baud = args.Baud.value_or(0);
    programmerEnvironment.SysfsRoot = environment.SysfsRoot;
    programmerEnvironment.SimulatedUpdiPart =
        SimulatedProgrammers::UpdiPartForDetection(devices, startedFrom != nullptr ? startedFrom->Name : "");
    if (SimulatedProgrammers::IsSimulatedPort(port)) {
        // The other programmers' simulated ports, on the Simulator's chips and clock.
        simulator = std::make_unique<SimulatedLine>();
        simulatedProgrammers = std::make_unique<SimulatedProgrammers>(simulator->Chips(), simulator->Clock());
        programmerEnvironment.Simulated = simulatedProgrammers.get();
    } else if (IsSimulator(port) || IsEmptySimulator(port)) {
        simulator = std::make_unique<SimulatedLine>();
        if (args.SimState) {
            // A run may wait long for a window that holds the file: the user learns why nothing
            // happens, and Ctrl+C ends the wait.
            LockPatience patience;
            patience.FoundHeld = [&output, &args] {
                output.Err << "pelorix-cli: waiting for " << *args.SimState
                           << ", held by another Pelorix program (Ctrl+C to give up)\n"
                           << std::flush;
            };
            patience.GiveUp = environment.StopRequested;
            if (const auto refusal = simulator->OpenStateFile(*args.SimState, patience)) {
                if (refusal->WaitGivenUp)
                    return output.Fail(Outcome::Stopped, translate(StoppedNothingWrittenMessage));
                // A state file that cannot be used is something the command line names.
                return output.Fail(Outcome::UsageError, *args.SimState + ": " + translate(refusal->Reason) +
                                                            (refusal->Detail.empty() ? "" : ": " + refusal->Detail));
            }
            // A new file's chip is the device named; a detection has no chip to find there, and
            // would make one of whatever device it started from.
            const bool deviceNamed = !detecting || (args.Device && !DeviceIsDetected(args));
            if (simulator->StateFileIsNew() && !deviceNamed) {
                return output.Fail(Outcome::UsageError, *args.SimState +
                                                            ": a new state file needs its chip named: give -d DEVICE "
                                                            "once to create it");
            }
        }
        programmerEnvironment.SimulatedLines = simulator->Attach(port, lookup.Device->Name, DeviceParams);
    }

    std::unique_ptr<ProgressLine> progress;
    if (environment.ErrIsTerminal)
        progress = std::make_unique<ProgressLine>(output.Err, [] { return std::chrono::steady_clock::now(); });
    // The command line's session is its program-wide line, device record and images.
    ProgrammingSession session{DeviceParams, SelectedFuseLayout, CodeBuffer, DataBuffer};
    // A UPDI detection's programmer has no record: it reaches whatever part is there.
    session.Record = detectingUpdi ? nullptr : lookup.Device->Record;
    std::unique_ptr<Programmer> programmer = OpenProgrammer(kind, port, session, programmerEnvironment);
    CliHost host(session, port, SettingsFor(args, saved), args.FuseTexts, translate, progress.get(),
                 environment.ErrIsTerminal ? &output.Err : nullptr);
    if (!DeviceIsDetected(args) && EepromFromCodeFile(args))
        host.UseEepromImage();
    if (!DeviceIsDetected(args) && args.UserRowFile)
        host.UseUserRowImage(&userRow);
    host.SetStopSource(environment.StopRequested);
    host.Wording = {[&devices](std::uint32_t signature) { return devices.NamesWithSignature(signature); },
                    DetectCommandPointerMessage};

    Outcome outcome = Outcome::Done;
    if (args.Command == CliCommand::Detect) {
        outcome = RunDetect(host, output, devices, lookup.Device->Name);
    } else {
        if (DeviceIsDetected(args)) {
            outcome = SelectDetectedDevice(host, output, devices, lookup.Device->Name, kind);
            // A UPDI part's programmer holds its record: it is opened again for the part found.
            if (outcome == Outcome::Done && detectingUpdi) {
                programmer.reset();
                programmer = OpenProgrammer(kind, port, session, programmerEnvironment);
            }
            if (outcome == Outcome::Done)
                outcome = ResolveFuseValues(args, session.Record, output, translate);
            if (outcome == Outcome::Done) {
                host.SetFuseTexts(args.FuseTexts);
                outcome = PrepareFiles(args, output, translate, &host, session.Record, userRow);
            }
        }
        if (outcome == Outcome::Done)
            outcome = RunChipCommand(args, host, output);
    }
    host.FinishProgress();
    outcome = ReportLinkTrouble(host, output, outcome);
    if (args.Verbose) {
        for (const std::string& note : programmer->Notes()) output.Note(note);
    }

    // The chip keeps what the command did to it, whether the command succeeded or not.
    if (simulator && !simulator->SaveStateFile()) {
        const Outcome notSaved =
            output.Fail(Outcome::FileNotWritten, *args.SimState + ": " + translate(StateFileNotWrittenMessage));
        return outcome == Outcome::Done ? notSaved : outcome;
    }
    return outcome;
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, CliEnvironment& environment) {
    return ExitStatusFor(Run(arguments, environment));
}
