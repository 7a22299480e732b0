#pragma once
// A production job checked against its device and its files (production/JobCheck.h makes it):
// everything a worker needs to program one chip after another, with no file left to read but
// the counter file and the log.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/FuseBitNames.h"
#include "device/DeviceParams.h"
#include "device/DeviceRecord.h"
#include "device/FuseLayout.h"
#include "production/JobFile.h"
#include "production/JobProgrammer.h"

struct ProductionJob {
    std::filesystem::path File;
    std::string DeviceName;  // the Device.ini section, as the file spells it
    // The device's parameters (a UPDI part's sizes and signature: device/ClassicParams.h) and
    // the catalogue's record, kept with the job: each worker's session holds it, and a UPDI
    // part's programmer takes its memories and fuses from it.
    TDeviceParams Device;
    DeviceRecord Record;
    bool Updi() const { return Record.Interface == ProgrammingInterface::Updi; }
    // The programmer of each port (production/JobProgrammer.h).
    JobProgrammerSettings Programmer;
    // The chip's fuse bits by name (FuseBits.ini beside the program, or the copy built in); empty
    // where neither knows the chip. A worker's session guards fuse writes with it.
    std::optional<FuseLayout> FuseBits;

    std::filesystem::path CodeFile;    // as the job names them; empty when not given
    std::filesystem::path EepromFile;  // (an ELF CodeFile may give the EEPROM image alone)
    // The images, each of its memory's size, 0xFF where no file gives a byte, without the serial
    // number (ImagesForChip adds it).
    std::vector<std::uint8_t> Code;
    std::vector<std::uint8_t> Eeprom;
    // Whether each memory is written at all: a file gives it, or the serial number goes there.
    bool WriteCode = false;
    bool WriteEeprom = false;
    // A UPDI part's user row, where the serial number goes there: written whole, 0xFF but the
    // number.
    std::vector<std::uint8_t> UserRow;
    bool WriteUserRow = false;

    bool Erase = true;
    bool BlankCheck = false;
    bool Verify = true;

    // Fuses: a value for each fuse the job gives one (low, high, extended), and bits by name,
    // which change that value, or for a fuse without one the value read from the chip.
    std::array<std::optional<std::uint8_t>, 3> FuseValues;
    std::vector<FuseBitChange> FuseBitChanges;
    std::vector<std::string> FuseBitTexts;  // the bits as the job names them ("+CKDIV8"), for a summary
    // A UPDI part's fuses, which go by the names (and aliases) of its record as `fuse write` takes
    // them: a value for each place of the record's list of fuses (FusePlaceCount) that the job
    // writes, nothing for one it leaves alone. Empty for a classic part.
    std::vector<std::optional<std::uint8_t>> NamedFuseValues;
    std::optional<int> LockLevel;  // 0..2 (a UPDI part: 1 or 2, either locks it); nothing: lock left alone

    std::optional<JobSerialSettings> SerialNumber;
    std::filesystem::path LogFile;

    // Every device of the catalogue the job was checked with, by its signature, in list order
    // (names as the device list shows them): a worker names the chip of another device that it
    // finds in a socket.
    std::vector<std::pair<std::uint32_t, std::string>> KnownDevices;
};

// The names of the known devices that have signature, joined by ", "; empty when none has it.
std::string KnownDeviceNames(const ProductionJob& job, std::uint32_t signature);

struct ChipImages {
    std::vector<std::uint8_t> Code;
    std::vector<std::uint8_t> Eeprom;
    std::vector<std::uint8_t> UserRow;
};

// Whether the job leaves its chips locked against reads: the lock level 2, or any lock of a UPDI
// part (whose lock forbids reads and writes alike).
bool JobLeavesChipsReadLocked(const ProductionJob& job);

// The images one chip gets: the job's, with serialNumber at its place where the job has one
// (a number the counter gave, which the checked job's width holds). A number that does not fit
// leaves the images without it; the worker must not get there (the counter never gives one).
ChipImages ImagesForChip(const ProductionJob& job, std::optional<std::uint64_t> serialNumber);

// Whether the job changes a fuse by name without giving its value: the worker must read the
// chip's fuses first.
bool JobNeedsChipFuses(const ProductionJob& job);
// The value of each fuse the job writes (nothing for a fuse it leaves alone): its value, or the
// chip's (chipFuses, read when JobNeedsChipFuses), with the bits by name applied. The fuse guard
// is applied where they are written, as for every fuse write.
std::array<std::optional<std::uint8_t>, 3> JobFuseValues(const ProductionJob& job,
                                                         const std::array<std::uint8_t, 3>& chipFuses);
// The value of each fuse the job writes by its place in the device's list of fuses (the classic
// parts' low, high, extended: JobFuseValues; a UPDI part's record's list: NamedFuseValues),
// nothing for a fuse it leaves alone. chipFuses as for JobFuseValues.
std::vector<std::optional<std::uint8_t>> JobFuseWrites(const ProductionJob& job,
                                                       const std::array<std::uint8_t, 3>& chipFuses);
// Whether the job writes any fuse.
bool JobWritesFuses(const ProductionJob& job);
