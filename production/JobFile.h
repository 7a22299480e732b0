#pragma once
// A production job file as written: an INI file (platform/IniFile.h; comments begin with ";")
// that says what every chip of a batch gets. Reading it checks its form and its values alone;
// production/JobCheck.h then checks it against the device and loads its files.
//
//   [Job]
//   Device=ATmega328P          a section name of Device.ini (required)
//   CodeFile=firmware.hex      code image: Intel HEX, S-records, .bin or an ELF program
//   EepromFile=settings.eep    EEPROM image, in any of those forms; without it an ELF CodeFile
//                              gives its EEPROM bytes
//   Erase=yes                  chip erase before writing (yes/no; default yes)
//   BlankCheck=no              blank check after the erase (default no)
//   Verify=yes                 read back and compare what was written (default yes)
//   LockLevel=1                lock bits written last: 0 none, 1 program disable, 2 program and
//                              verify disable; without the key the lock bits are left alone
//   LogFile=production.csv     the CSV log, one line a chip (required)
//   Programmer=usbasp          the programmer of the ports, and its rate, for every port or a
//   Baud=19200                 port of its own (production/JobProgrammer.h): Programmer.PORT=,
//                              Baud.PORT=
//
//   [Fuses]                    without the section the fuses are left alone
//   Low=E2                     a fuse's value in hexadecimal ("E2", "0xE2"), for Low, High and
//   High=D9                    Extended
//   Bits=+CKDIV8 -EESAVE       bits by name: +NAME programs (0), -NAME unprograms (1); they
//                              change the value given, or else the value the chip holds
//   OSCCFG=01                  any other key: a fuse of a UPDI part by its name or alias, as
//                              fuse write takes them, in hexadecimal (the check holds the name
//                              to the device's fuses)
//
//   [SerialNumber]             without the section no serial number is written
//   Memory=EEPROM              EEPROM, Code or UserRow (a UPDI part's user row)
//   Address=0x3F0              of its first byte (decimal, or hexadecimal after 0x)
//   Width=4                    bytes: 1 to 8 for binary forms, 1 to 19 digits for decimal
//   Form=little-endian         little-endian or big-endian (binary), or decimal (ASCII digits,
//                              leading zeros: width 6 writes 42 as "000042")
//   First=1000                 the first number of the range
//   Step=1                     added from one chip to the next (default 1)
//   Last=9999                  the last number that may be given
//   CounterFile=serial.txt     holds the next number (production/SerialCounter.h)
//   OverlapImage=no            yes: the number may replace bytes the image files give
//
// An empty value counts as not given. Names of sections, keys and words (yes, EEPROM, decimal) are taken without regard to case;
// yes/no also read as true/false, on/off and 1/0. Paths are taken relative to the job file's
// folder. A section or key this program does not know, a key given twice, a section given
// twice and a line that is no entry are refused: a mistyped "Verfy=yes" must not pass for a job
// that verifies. So is a control character anywhere but a tab (a NUL byte would cut a path
// short). An ELF program's fuses and lock byte are not taken: the job names what it writes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "production/JobProgrammer.h"
#include "production/ProductionProblem.h"
#include "production/SerialCounter.h"
#include "production/SerialNumber.h"

struct JobSerialSettings {
    SerialNumberPlace Place;
    SerialRange Range;
    std::filesystem::path CounterFile;
    bool MayOverlapImage = false;
};

struct JobFileSettings {
    std::filesystem::path File;  // the job file as named
    std::string Device;
    std::filesystem::path CodeFile;    // resolved against the job's folder; empty when not given
    std::filesystem::path EepromFile;  // likewise
    bool Erase = true;
    bool BlankCheck = false;
    bool Verify = true;
    std::optional<int> LockLevel;
    std::array<std::optional<std::uint8_t>, 3> FuseValues;  // low, high, extended
    std::vector<std::string> FuseBits;                      // "+NAME" and "-NAME" as given
    // The fuses named otherwise ("OSCCFG"), as the file spells them, with their values, in order.
    std::vector<std::pair<std::string, std::uint8_t>> NamedFuses;
    JobProgrammerSettings Programmer;
    std::optional<JobSerialSettings> SerialNumber;
    std::filesystem::path LogFile;

    // An entry as the file writes it, for a message about it: "[Job] CodeFile=a.hex" (section
    // and key as this program spells them, the value as the file gives it); for an entry the
    // file lacks, "[Job] CodeFile".
    std::string Entry(const std::string& section, const std::string& key) const;

    std::map<std::string, std::string> Values;  // by "section/key" in lower case: the values given
};

struct JobFileRead {
    std::optional<JobFileSettings> Settings;
    ProductionProblem Problem;  // when Settings is empty
};

JobFileRead ReadJobFile(const std::filesystem::path& file);

// The names the file uses.
inline constexpr const char* JobSection = "Job";
inline constexpr const char* FusesSection = "Fuses";
inline constexpr const char* SerialNumberSection = "SerialNumber";

inline constexpr const char* JobFileUnreadableMessage = "The job file cannot be read";
inline constexpr const char* JobControlCharacterMessage = "The job file holds a control character on this line";
inline constexpr const char* JobLineNotReadMessage = "The job file has a line that is not an entry of a section";
inline constexpr const char* JobUnknownSectionMessage = "The job file has a section this program does not know";
inline constexpr const char* JobUnknownKeyMessage = "The job file has a key this program does not know";
inline constexpr const char* JobKeyTwiceMessage = "The job file gives a key twice";
inline constexpr const char* JobMissingKeyMessage = "The job file lacks a key it needs";
inline constexpr const char* JobNotYesNoMessage = "The value is not yes or no";
inline constexpr const char* JobNotNumberMessage = "The value is not a number";
inline constexpr const char* JobNumberTooLargeMessage = "The number is too large";
inline constexpr const char* JobNotFuseValueMessage = "The value is not a hexadecimal byte (00 to FF)";
inline constexpr const char* JobNotFuseBitMessage = "Fuse bits are named +NAME or -NAME";
inline constexpr const char* JobNotLockLevelMessage = "The lock level is 0, 1 or 2";
inline constexpr const char* JobNotMemoryMessage = "The memory is EEPROM, Code or UserRow";
inline constexpr const char* JobNotProgrammerMessage =
    "The programmer is none of cable, ftdi, usbasp, arduino-isp, serialupdi (see pelorix-cli programmers)";
inline constexpr const char* JobNotBaudMessage = "The baud rate is a number from 300 to 4000000";
inline constexpr const char* JobNotFormMessage = "The form is little-endian, big-endian or decimal";
inline constexpr const char* JobSerialWidthMessage =
    "The width is 1 to 8 bytes for a binary serial number, 1 to 19 digits for a decimal one";
inline constexpr const char* JobSerialStepMessage = "The step is at least 1";
inline constexpr const char* JobSerialRangeEmptyMessage = "The last serial number is below the first";
inline constexpr const char* JobSerialLastTooWideMessage = "The last serial number does not fit in the width";
