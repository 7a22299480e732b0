#include "production/JobCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chip/OpenProgrammer.h"
#include "commands/FuseText.h"
#include "device/ClassicParams.h"
#include "device/DeviceCatalogue.h"
#include "device/DeviceFiles.h"
#include "device/DeviceInstructions.h"
#include "device/FuseGuard.h"
#include "device/SelectedFuseLayout.h"
#include "hexfile/ElfFile.h"
#include "hexfile/ElfReadMessage.h"
#include "platform/AsciiCase.h"
#include "platform/FileLock.h"
#include "platform/FileRead.h"
#include "platform/TextCodecs.h"
#include "production/JobImage.h"
#include "production/ProductionLog.h"
#include "production/SerialCounter.h"
#include "sim/SimChipFolder.h"

namespace {

constexpr const char* FuseKeyNames[] = {"Low", "High", "Extended"};

using Problem = std::optional<ProductionProblem>;

Problem Refuse(const char* message, std::string about, const char* reason = nullptr, std::string detail = "")
{
    return ProductionProblem{message, std::move(about), reason, std::move(detail)};
}

// The message constant a fuse bit name text came from (ResolveFuseBitChanges gives its text).
const char* FuseBitsMessage(const std::string& error)
{
    for (const char* message : {NoFuseBitNamesMessage, UnknownFuseBitMessage, FuseBitTwiceMessage})
        if (error == message)
            return message;
    return UnknownFuseBitMessage;
}

std::string SystemWords(int error) { return error != 0 ? std::strerror(error) : ""; }

Problem FindDevice(const JobFileSettings& settings, const DeviceCatalogue& devices, ProductionJob& job)
{
    const CatalogueDevice* device = devices.Find(settings.Device);
    if (!device) {
        if (const DeviceFileProblem* unread = devices.BaseFileProblem())
            return Refuse(JobDeviceFileUnreadableMessage, unread->File.string(), FileReadProblemText(unread->Read),
                          SystemWords(unread->Error));
        return Refuse(JobUnknownDeviceMessage, settings.Entry(JobSection, "Device"));
    }
    // Every usable device by its signature: a worker names the chip of another device it finds.
    for (const CatalogueDevice& known : devices.Devices())
        if (!known.Refusal)
            job.KnownDevices.emplace_back(static_cast<std::uint32_t>(known.Record.Signature),
                                          DisplayText(known.Record.Name));
    job.DeviceName = device->Record.Name;
    if (device->Refusal) {
        return Refuse(*device->Refusal == DeviceFuseFormRefusalMessage ? DeviceFuseFormRefusalMessage
                                                                       : DeviceRefusalMessage,
                      settings.Entry(JobSection, "Device"));
    }
    job.Record = device->Record;
    if (job.Updi()) {
        if (!job.Record.Updi)
            return Refuse(DeviceRefusalMessage, settings.Entry(JobSection, "Device"));
        job.Device = ClassicParamsOf(job.Record);
        // A worker finds each chip by its signature, in the signature row.
        const MemoryInfo* row = job.Record.Find(Memory::SignatureRow);
        if (!row || !row->Readable)
            return Refuse(JobNoSignatureMessage, settings.Entry(JobSection, "Device"));
        return std::nullopt;
    }
    if (!device->Record.Isp)
        return Refuse(DeviceWithoutIspMessage, settings.Entry(JobSection, "Device"));
    job.Device = *device->Record.Isp;
    job.FuseBits = device->FuseBits();
    // A worker finds each chip by its signature.
    if (!DefinesInstruction(job.Device.ReadSignature))
        return Refuse(JobNoSignatureMessage, settings.Entry(JobSection, "Device"));
    return std::nullopt;
}

// Whether the job's device can write a memory: a classic part has the instruction for it, a UPDI
// part's record lists it as writable.
bool CanWrite(const ProductionJob& job, Memory memory)
{
    if (job.Updi()) {
        const MemoryInfo* info = job.Record.Find(memory);
        return info && info->Writable && info->Size > 0;
    }
    const TDeviceParams& device = job.Device;
    switch (memory) {
    case Memory::Code: return device.CodeMemory > 0 && DefinesInstruction(device.WriteProgram);
    case Memory::Data: return device.DataMemory > 0 && DefinesInstruction(device.WriteEEPROM);
    case Memory::UserRow:
    case Memory::SignatureRow: break;
    }
    return false;
}

// The programmer of every port, and of each port of its own, reaches the device and its port,
// and a rate goes with a kind on a serial port.
Problem CheckProgrammer(const JobFileSettings& settings, ProductionJob& job)
{
    const JobProgrammerSettings& programmer = settings.Programmer;
    const auto reaches = [&](ProgrammerKind kind, const std::string& entry) -> Problem {
        if (ProgrammerMismatch(kind, &job.Record))
            return Refuse(KindReachesUpdi(kind) ? IspNotThroughSerialUpdiMessage : UpdiNeedsSerialUpdiMessage, entry);
        return std::nullopt;
    };
    if (programmer.Kind) {
        if (Problem problem = reaches(*programmer.Kind, settings.Entry(JobSection, "Programmer")))
            return problem;
    }
    if (programmer.Baud) {
        // A rate for every port goes with a kind for every port that takes one.
        if (!programmer.Kind || BaudKindMismatch(*programmer.Kind))
            return Refuse(BaudNotForKindMessage, settings.Entry(JobSection, "Baud"));
    }
    for (const JobPortProgrammer& port : programmer.Ports) {
        const std::string kindEntry = settings.Entry(JobSection, "Programmer." + port.Port);
        const PortProgrammer chosen = ProgrammerOfPort(programmer, port.Port, std::nullopt, std::nullopt);
        if (port.Kind) {
            if (Problem problem = reaches(*port.Kind, kindEntry))
                return problem;
            const bool socket = port.Port.starts_with(SimSocketPortPrefix);
            if (const char* mismatch = PortKindMismatch(*port.Kind, port.Port, socket))
                return Refuse(mismatch, kindEntry);
        }
        if (port.Baud && BaudKindMismatch(chosen.Kind))
            return Refuse(BaudNotForKindMessage, settings.Entry(JobSection, "Baud." + port.Port));
    }
    job.Programmer = programmer;
    return std::nullopt;
}

// The images, and which bytes the files give (for the serial number's place).
struct GivenBytes {
    std::vector<bool> Code;
    std::vector<bool> Eeprom;
};

Problem LoadImages(const JobFileSettings& settings, ProductionJob& job, GivenBytes& given)
{
    const TDeviceParams& device = job.Device;
    job.Code.assign(static_cast<std::size_t>(std::max(device.CodeMemory, 0)), 0xFF);
    job.Eeprom.assign(static_cast<std::size_t>(std::max(device.DataMemory, 0)), 0xFF);
    given.Code.assign(job.Code.size(), false);
    given.Eeprom.assign(job.Eeprom.size(), false);

    bool codeIsElf = false;
    if (!settings.CodeFile.empty()) {
        const std::string entry = settings.Entry(JobSection, "CodeFile");
        if (!CanWrite(job, Memory::Code))
            return Refuse(JobCodeNotWritableMessage, entry);
        JobImageLoad code = LoadJobImage(settings.CodeFile, SerialMemory::Code, job.Code.size(), entry);
        if (code.Problem)
            return code.Problem;
        // An ELF of fuses or a signature alone would have every chip erased and passed.
        if (!code.GivesAnything)
            return Refuse(JobImageUnusableMessage, entry, NoCodeInFileMessage);
        // A program built for another chip would run wrong on this one, or not at all.
        if (code.ElfSignature && ElfSignatureValue(*code.ElfSignature) != device.Signature)
            return Refuse(ElfForOtherDeviceMessage, entry);
        codeIsElf = code.Elf;
        job.CodeFile = settings.CodeFile;
        job.Code = std::move(code.Bytes);
        given.Code = std::move(code.Given);
        job.WriteCode = true;
    }

    // The EEPROM file, or else the EEPROM bytes of an ELF program.
    const bool eepromFile = !settings.EepromFile.empty();
    if (eepromFile || codeIsElf) {
        const std::filesystem::path file = eepromFile ? settings.EepromFile : settings.CodeFile;
        const std::string entry = settings.Entry(JobSection, eepromFile ? "EepromFile" : "CodeFile");
        if (eepromFile && !CanWrite(job, Memory::Data))
            return Refuse(JobEepromNotWritableMessage, entry);
        JobImageLoad eeprom = LoadJobImage(file, SerialMemory::Eeprom, job.Eeprom.size(), entry);
        if (eeprom.Problem)
            return eeprom.Problem;
        if (eepromFile && !eeprom.GivesAnything)
            return Refuse(JobImageUnusableMessage, entry, JobNoEepromMessage);
        if (eepromFile || eeprom.GivesAnything) {
            if (!CanWrite(job, Memory::Data))
                return Refuse(JobEepromNotWritableMessage, entry);
            job.EepromFile = file;
            job.Eeprom = std::move(eeprom.Bytes);
            given.Eeprom = std::move(eeprom.Given);
            job.WriteEeprom = true;
        }
    }
    return std::nullopt;
}

// The names of the bits the guard keeps in a fuse value ("RSTPINCFG"), each once, for the
// refusal of a value that would lose the UPDI pin; empty where the record does not name them.
std::string GuardedBitNames(const DeviceRecord& record, std::uint8_t value, int fuse)
{
    std::vector<std::string> kept;
    for (const FuseGuardChange& change : FuseGuardChanges(record, value, fuse))
        if (!change.Name.empty() && std::find(kept.begin(), kept.end(), change.Name) == kept.end())
            kept.push_back(change.Name);
    std::string names;
    for (const std::string& name : kept)
        names += (names.empty() ? "" : " ") + name;
    return names;
}

// A UPDI part's fuses go by the names and aliases of its record (WDTCFG, OSCCFG, APPEND or
// CODESIZE, ...), as fuse write takes them, each a byte by value: the classic keys and fuse bits
// by name are not its. Each is one the record has and can write, given once (by its name or an
// alias), with a value that the guard sends as given.
Problem CheckUpdiFuses(const JobFileSettings& settings, ProductionJob& job)
{
    for (std::size_t fuse = 0; fuse < settings.FuseValues.size(); ++fuse)
        if (settings.FuseValues[fuse])
            return Refuse(JobNoSuchFuseMessage, settings.Entry(FusesSection, FuseKeyNames[fuse]));
    if (!settings.FuseBits.empty())
        return Refuse(JobUpdiFuseBitsMessage, settings.Entry(FusesSection, "Bits"));
    const int places = FusePlaceCount(&job.Record);
    job.NamedFuseValues.assign(static_cast<std::size_t>(places), std::nullopt);
    // The key each fuse was given by, to name both where it is given twice.
    std::vector<std::string> givenBy(static_cast<std::size_t>(places));
    for (const auto& [name, value] : settings.NamedFuses) {
        const std::string entry = settings.Entry(FusesSection, name);
        const std::optional<int> place = FuseOfKey(&job.Record, name);
        if (!place)
            return Refuse(JobNoSuchFuseMessage, entry);
        const auto index = static_cast<std::size_t>(*place);
        if (!givenBy[index].empty())
            return Refuse(JobFuseTwiceMessage, settings.Entry(FusesSection, givenBy[index]) + ", " + entry);
        const FuseInfo& fuse = job.Record.Fuses[index];
        if (!fuse.Writable || !fuse.Address)
            return Refuse(FusesNotWritableMessage, entry);
        if (GuardedFuseValue(job.Record, value, *place) != value)
            return Refuse(JobFuseShutsOutMessage, entry, nullptr, GuardedBitNames(job.Record, value, *place));
        givenBy[index] = name;
        job.NamedFuseValues[index] = value;
    }
    return std::nullopt;
}

Problem CheckFuses(const JobFileSettings& settings, ProductionJob& job)
{
    if (job.Updi())
        return CheckUpdiFuses(settings, job);
    // A classic part's fuses are low, high and extended.
    if (!settings.NamedFuses.empty())
        return Refuse(JobNoSuchFuseMessage, settings.Entry(FusesSection, settings.NamedFuses.front().first));
    const FuseLayout* layout = job.FuseBits ? &*job.FuseBits : nullptr;
    job.FuseValues = settings.FuseValues;
    const FuseBitChanges bits = ResolveFuseBitChanges(settings.FuseBits, layout);
    if (!bits.Error.empty())
        return Refuse(FuseBitsMessage(bits.Error), settings.Entry(FusesSection, "Bits"), nullptr, bits.Name);
    job.FuseBitChanges = bits.Changes;
    job.FuseBitTexts = settings.FuseBits;

    const int fusesOfChip = layout ? static_cast<int>(layout->Fuses.size()) : 3;
    for (int fuse = 0; fuse < 3; ++fuse) {
        const auto index = static_cast<std::size_t>(fuse);
        const bool byBits = std::any_of(bits.Changes.begin(), bits.Changes.end(),
                                        [&](const FuseBitChange& change) { return change.Fuse == fuse; });
        if (!job.FuseValues[index] && !byBits)
            continue;
        const std::string entry = settings.Entry(FusesSection, job.FuseValues[index] ? FuseKeyNames[fuse] : "Bits");
        if (fuse >= fusesOfChip)
            return Refuse(JobNoSuchFuseMessage, entry);
        if (!job.Device.FuseForms.Write[index])
            return Refuse(FusesNotWritableMessage, entry);
        const std::optional<std::uint8_t> value = job.FuseValues[index];
        if (value && GuardedFuseValue(layout, *value, fuse) != *value)
            return Refuse(JobFuseShutsOutMessage, entry);
        // With the bits by name: from the value given, or from any value the chip may hold
        // (each start already as the guard lets it be, so only the bits can spoil it).
        const std::vector<std::uint8_t> starts =
            value ? std::vector<std::uint8_t>{*value}
                  : std::vector<std::uint8_t>{GuardedFuseValue(layout, 0x00, fuse), GuardedFuseValue(layout, 0xFF, fuse)};
        for (const std::uint8_t start : starts) {
            const std::uint8_t changed = ApplyFuseBitChanges(start, fuse, bits.Changes);
            if (GuardedFuseValue(layout, changed, fuse) != changed)
                return Refuse(JobFuseShutsOutMessage, settings.Entry(FusesSection, "Bits"));
        }
    }
    return std::nullopt;
}

Problem CheckSerialNumber(const JobFileSettings& settings, const GivenBytes& given, const JobLockWait& wait,
                          ProductionJob& job)
{
    if (!settings.SerialNumber)
        return std::nullopt;
    const JobSerialSettings& serial = *settings.SerialNumber;
    const SerialMemory memory = serial.Place.Memory;
    const std::string where = settings.Entry(SerialNumberSection, "Address");
    if (!CanWrite(job, ChipMemoryOf(memory))) {
        return Refuse(memory == SerialMemory::Code     ? JobCodeNotWritableMessage
                      : memory == SerialMemory::Eeprom ? JobEepromNotWritableMessage
                                                       : JobUserRowNotWritableMessage,
                      settings.Entry(SerialNumberSection, "Memory"));
    }
    // No image file gives the user row: the number is all it holds.
    const std::vector<bool> noUserRowFile =
        memory == SerialMemory::UserRow ? std::vector<bool>(job.Record.Find(Memory::UserRow)->Size, false)
                                        : std::vector<bool>{};
    const std::vector<bool>& givenBytes = memory == SerialMemory::Code     ? given.Code
                                          : memory == SerialMemory::Eeprom ? given.Eeprom
                                                                           : noUserRowFile;
    if (!SerialPlaceFits(serial.Place, givenBytes.size()))
        return Refuse(JobSerialOutsideMemoryMessage, where + ", " + settings.Entry(SerialNumberSection, "Width"));
    const std::size_t end = std::size_t{serial.Place.Address} + static_cast<std::size_t>(serial.Place.Width);
    for (std::size_t at = serial.Place.Address; at < end && !serial.MayOverlapImage; ++at) {
        if (!givenBytes[at])
            continue;
        char address[24];
        std::snprintf(address, sizeof address, "0x%zX", at);
        return Refuse(JobSerialOverlapsImageMessage, where, nullptr, address);
    }
    // The counter file is read now, so that a damaged one or a range already used up stops
    // the job before its first chip.
    SerialCounter counter(serial.CounterFile, serial.Range);
    LockPatience patience;
    if (wait.FoundHeld)
        patience.FoundHeld = [&] { wait.FoundHeld(serial.CounterFile); };
    patience.GiveUp = wait.GiveUp;
    const SerialReservation next = counter.Peek(wait.Wait, patience);
    if (next.Outcome != SerialReserveOutcome::Reserved)
        return next.Problem;
    job.SerialNumber = serial;
    switch (memory) {
    case SerialMemory::Code: job.WriteCode = true; break;
    case SerialMemory::Eeprom: job.WriteEeprom = true; break;
    case SerialMemory::UserRow:
        job.UserRow.assign(givenBytes.size(), 0xFF);
        job.WriteUserRow = true;
        break;
    }
    return std::nullopt;
}

Problem CheckLogPlace(const JobFileSettings& settings)
{
    const std::string entry = settings.Entry(JobSection, "LogFile");
    const FileReadResult place = CheckFileReadable(settings.LogFile, ~std::uintmax_t{0});
    if (place.Problem == FileReadProblem::None) {
        if (access(settings.LogFile.c_str(), W_OK) != 0)
            return Refuse(ProductionLogNotWrittenMessage, entry, nullptr, SystemWords(errno));
        return std::nullopt;
    }
    if (place.Problem != FileReadProblem::Missing)
        return Refuse(ProductionLogNotWrittenMessage, entry, FileReadProblemText(place.Problem), SystemWords(place.Error));
    const std::filesystem::path folder = settings.LogFile.parent_path();
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return Refuse(ProductionLogNotWrittenMessage, entry, nullptr, SystemWords(errno));
    return std::nullopt;
}

// A file as the job names it, to tell whether two names are one file: by its device and inode
// where it exists (a link, or another spelling of the path, names the same file), and by its
// absolute path with ".", ".." and links of the folders above it resolved where it does not.
struct FileIdentity {
    std::string Entry;
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::filesystem::path Path;
};

FileIdentity IdentityOf(std::string entry, const std::filesystem::path& file)
{
    FileIdentity identity;
    identity.Entry = std::move(entry);
    struct stat status {};
    if (stat(file.c_str(), &status) == 0) {
        identity.Exists = true;
        identity.Device = status.st_dev;
        identity.Inode = status.st_ino;
    }
    std::error_code error;
    identity.Path = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
    if (error)
        identity.Path = std::filesystem::absolute(file, error).lexically_normal();
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    if (a.Exists && b.Exists)
        return a.Device == b.Device && a.Inode == b.Inode;
    return a.Path == b.Path;
}

// The job file, its images, its log and its counter are all different files, and neither the
// log nor the counter is the lock file of the other: a log that is the firmware would have a
// line appended to the firmware for every chip. Checked before any file is touched.
Problem CheckFilesDiffer(const JobFileSettings& settings)
{
    std::vector<FileIdentity> files;
    files.push_back(IdentityOf(settings.File.string(), settings.File));
    if (!settings.CodeFile.empty())
        files.push_back(IdentityOf(settings.Entry(JobSection, "CodeFile"), settings.CodeFile));
    if (!settings.EepromFile.empty())
        files.push_back(IdentityOf(settings.Entry(JobSection, "EepromFile"), settings.EepromFile));
    const std::string logEntry = settings.Entry(JobSection, "LogFile");
    files.push_back(IdentityOf(logEntry, settings.LogFile));
    files.push_back(IdentityOf(logEntry + " (" + LockFileOf(settings.LogFile).filename().string() + ")",
                               LockFileOf(settings.LogFile)));
    if (settings.SerialNumber) {
        const std::filesystem::path& counter = settings.SerialNumber->CounterFile;
        const std::string counterEntry = settings.Entry(SerialNumberSection, "CounterFile");
        files.push_back(IdentityOf(counterEntry, counter));
        files.push_back(IdentityOf(counterEntry + " (" + LockFileOf(counter).filename().string() + ")",
                                   LockFileOf(counter)));
    }
    for (std::size_t k = 0; k < files.size(); ++k)
        for (std::size_t j = 0; j < k; ++j)
            if (SameFile(files[j], files[k]))
                return Refuse(JobFileTwiceMessage, files[j].Entry + ", " + files[k].Entry);
    return std::nullopt;
}

// The checks in order; the first problem ends them.
Problem Check(const JobFileSettings& settings, const DeviceCatalogue& devices, const JobLockWait& wait,
              ProductionJob& job)
{
    job.File = settings.File;
    if (Problem problem = CheckFilesDiffer(settings))
        return problem;
    if (Problem problem = FindDevice(settings, devices, job))
        return problem;
    if (Problem problem = CheckProgrammer(settings, job))
        return problem;
    GivenBytes given;
    if (Problem problem = LoadImages(settings, job, given))
        return problem;
    job.Erase = settings.Erase;
    job.BlankCheck = settings.BlankCheck;
    job.Verify = settings.Verify;
    if (Problem problem = CheckFuses(settings, job))
        return problem;
    job.LockLevel = settings.LockLevel;
    if (job.Updi()) {
        // Only a chip erase opens a UPDI chip's lock: there is no level 0 to write.
        if (job.LockLevel == 0)
            return Refuse(JobUpdiLockLevelMessage, settings.Entry(JobSection, "LockLevel"));
    } else if (job.LockLevel && !DefinesInstruction(job.Device.WriteLockBit)) {
        return Refuse(JobNoLockBitsMessage, settings.Entry(JobSection, "LockLevel"));
    }
    if (Problem problem = CheckSerialNumber(settings, given, wait, job))
        return problem;
    if (Problem problem = CheckLogPlace(settings))
        return problem;
    job.LogFile = settings.LogFile;
    if (!job.WriteCode && !job.WriteEeprom && !job.WriteUserRow && !JobWritesFuses(job) && !job.LockLevel)
        return Refuse(JobWritesNothingMessage, settings.File.string());
    return std::nullopt;
}

}  // namespace

JobCheck CheckJob(const std::filesystem::path& jobFile, const DeviceCatalogue& devices, const JobLockWait& wait)
{
    JobCheck check;
    JobFileRead read = ReadJobFile(jobFile);
    if (!read.Settings) {
        check.Problem = read.Problem;
        return check;
    }
    ProductionJob job;
    if (Problem problem = Check(*read.Settings, devices, wait, job)) {
        check.Problem = *problem;
        return check;
    }
    check.Job = std::move(job);
    return check;
}

JobCheck CheckJob(const std::filesystem::path& jobFile, const std::filesystem::path& deviceIni,
                  const std::filesystem::path& fuseBitsIni, const JobLockWait& wait)
{
    return CheckJob(jobFile, LoadDeviceCatalogue({deviceIni, {}, fuseBitsIni}), wait);
}
