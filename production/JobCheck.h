#pragma once
// Checking a production job whole before anything is sent to a chip: the job file's form
// (production/JobFile.h), then against the device and the files it names. The first problem found
// is the one said, naming the entry or file it is about:
// - the device is one of the catalogue's, whose record the program can use, and that can read
//   its signature (a worker finds each chip by it): a classic part, or a UPDI part;
// - the programmer of every port and of each port of its own (production/JobProgrammer.h)
//   reaches the device (SerialUPDI a UPDI part, the others a classic one) and its port, and a
//   rate is given only to a kind on a serial port;
// - each image file is readable, loads without fault and lies within the device's memory; an
//   ELF program was built for this device; the device can write the memory it fills;
// - each fuse given is one the chip has and the device can write, each bit name is the chip's,
//   and no value would shut serial programming out (the fuse guard would change it, so every
//   chip would fail its read-back); a UPDI part's fuses go by the names and aliases of its record
//   (as fuse write takes them), each given once, and its guard (the UPDI pin's setting) is held
//   to them alike;
// - the device can write lock bits, where the job asks for a level (a UPDI part: 1 or 2);
// - the serial number's memory can be written (a user row only on a UPDI part);
// - the serial number lies inside its memory, covers no byte an image file gives unless the
//   job allows it, and its counter file can be read and still has a number of the range left;
// - the log file can be written (an existing regular file, or a new one in an existing folder);
// - the job writes something.
// Before any of that, the job file, its images, its log and its counter file must be different
// files (and a value holds no control character: production/JobFile.h). Each image file must give
// something to write: an ELF of fuses or a signature alone holds no code.
// Reading the files touches no chip and changes no file but the counter file's lock file.
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/FileLock.h"
#include "production/ProductionJob.h"
#include "production/ProductionProblem.h"

class DeviceCatalogue;

struct JobCheck {
    std::optional<ProductionJob> Job;
    // When Job is empty. Problem.Lock tells a check that did not end for want of the counter
    // file's lock: another program holds it (and the check was not to wait), or the wait for it
    // was given up.
    ProductionProblem Problem;
};

// How the check waits for the counter file's lock, which another program may hold for a while
// (a run reserving a number): patience says it and ends it on a stop; a front end that must
// never wait refuses to wait, and tries the check again later.
struct JobLockWait {
    LockWait Wait = LockWait::Wait;
    // Called once as a wait begins, with the file whose lock another program holds.
    std::function<void(const std::filesystem::path& file)> FoundHeld;
    // Asked after each pause of the wait; true ends it (Problem.Lock is then WaitGivenUp).
    std::function<bool()> GiveUp;
};

// devices: the catalogue the front end looks its devices up in; the job's device and its fuse
// bits come from there. wait: how a counter file that another program holds is waited for.
JobCheck CheckJob(const std::filesystem::path& jobFile, const DeviceCatalogue& devices, const JobLockWait& wait = {});
// The same with a catalogue of deviceIni alone, and FuseBits.ini fuseBitsIni (the copy built
// into the program serves a chip it lacks, as everywhere).
JobCheck CheckJob(const std::filesystem::path& jobFile, const std::filesystem::path& deviceIni,
                  const std::filesystem::path& fuseBitsIni, const JobLockWait& wait = {});

inline constexpr const char* JobDeviceFileUnreadableMessage = "Device.ini cannot be read";
inline constexpr const char* JobUnknownDeviceMessage = "Device.ini has no device of this name";
inline constexpr const char* JobNoSignatureMessage =
    "This device has no instruction to read its signature, by which a run finds each chip";
inline constexpr const char* JobCodeNotWritableMessage = "This device's code memory cannot be written";
inline constexpr const char* JobEepromNotWritableMessage = "This device's EEPROM cannot be written";
inline constexpr const char* JobNoSuchFuseMessage = "This device has no such fuse";
inline constexpr const char* JobFuseShutsOutMessage =
    "This fuse value would shut serial programming out; the program never writes it";
inline constexpr const char* JobNoLockBitsMessage = "This device has no lock bits that can be written";
inline constexpr const char* JobSerialOutsideMemoryMessage = "The serial number does not lie inside the memory";
inline constexpr const char* JobSerialOverlapsImageMessage =
    "The serial number would cover data of the image file; the job's OverlapImage entry allows it";
inline constexpr const char* JobWritesNothingMessage = "The job writes nothing to a chip";
inline constexpr const char* JobFileTwiceMessage = "The job names one file for two of its files";
inline constexpr const char* JobImageUnusableMessage = "The image file cannot be used";
inline constexpr const char* JobNoEepromMessage = "the file holds no EEPROM data";
inline constexpr const char* JobUserRowNotWritableMessage = "This device has no user row that can be written";
inline constexpr const char* JobUpdiFuseBitsMessage =
    "This device's fuses are given by name, each with its value: Bits does not apply to it";
inline constexpr const char* JobFuseTwiceMessage = "The job gives one fuse twice, by its name and an alias";
inline constexpr const char* JobUpdiLockLevelMessage =
    "Only a chip erase opens this device's lock: LockLevel is 1 or 2 for it, and either locks the chip";
