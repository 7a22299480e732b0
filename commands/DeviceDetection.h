#pragma once
// Detecting the device on the line: the chip's signature is read and looked up among the
// devices of the catalogue. Shared by the window's "Detect Device" and `pelorix-cli detect`.
#include <cstdint>
#include <string>
#include <vector>

#include "chip/Outcome.h"
#include "commands/ProgrammerHost.h"

class DeviceCatalogue;
class IniFile;

struct DeviceDetection {
    bool SignatureRead = false;  // false: programming mode could not be entered or the line failed
    std::uint32_t Signature = 0;  // byte n is the signature byte at address n
    // The sections whose record has that signature, in file order; the first is the one to select.
    std::vector<std::string> Devices;
    // Done when a device was found; SignatureMismatch when the signature names none; else why it
    // could not be read (FailedStep).
    Outcome Code = Outcome::ReadFailed;
};

// Reads the signature with the programming-enable and read-signature instructions of the
// session's device record (the selected device's, or the built-in ones when none is selected; the built-in
// read-signature instruction for a device that has none) and finds it among the devices of the
// catalogue. A device the program cannot use is left out.
// selected: the selected device's name (empty for none); when it has the signature it comes
// first, so that the user's choice among devices that cannot be told apart stands.
DeviceDetection DetectDevice(ProgrammerHost& host, const DeviceCatalogue& devices, const std::string& selected);
// The same among the sections of deviceIni named in sections, in that order.
DeviceDetection DetectDevice(ProgrammerHost& host, const IniFile& deviceIni,
                             const std::vector<std::string>& sections, const std::string& selected);

// The sections of deviceIni among sections whose record has signature, in that order; a section
// whose record could not be used as the selected device is left out. (A catalogue tells its own:
// DeviceCatalogue::NamesWithSignature.)
std::vector<std::string> DevicesWithSignature(const IniFile& deviceIni, const std::vector<std::string>& sections,
                                              std::uint32_t signature);

// "1E 95 0F": the signature bytes in address order.
std::string SignatureBytesText(std::uint32_t signature);

// The message of a detection, translated: the device found and any others with the same
// signature (named as the device list shows them, DisplayText), or the signature that no section
// has, or that the signature could not be read (the caller adds the link's diagnosis, as after
// any failure).
std::string DetectionText(ProgrammerHost& host, const DeviceDetection& detection);
