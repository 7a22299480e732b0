#pragma once
// `pelorix-cli detect` and `-d auto`: the device is the one of the catalogue that has the
// signature the chip answers.
#include <string>

#include "cli/CliArguments.h"
#include "cli/CliHost.h"
#include "cli/CliOutput.h"
#include "cli/DeviceChoice.h"

// The device to begin with when the device is to be detected: the one -d names (unless it is
// auto), else the window's saved device when the catalogue has it, else the built-in record
// (an empty name). Its instructions read the signature; on the Simulator port without a state
// file it is also the chip on the line. Fails only for a -d name the catalogue lacks.
DeviceLookup StartingDevice(const DeviceCatalogue& devices, const CliArguments& args, const std::string& savedDevice,
                            const std::function<std::string(const std::string&)>& translate);

// detect: the device found on stdout (with the others of the same signature); a failure when
// the signature cannot be read or no device has it. selected: the starting device's name.
Outcome RunDetect(CliHost& host, const CliOutput& output, const DeviceCatalogue& devices, const std::string& selected);

// -d auto: makes the device found the selected one (DeviceParams, the session's record and the
// images) and says which on stderr; the same failures as detect, and a device that the kind of
// programmer cannot program is refused.
Outcome SelectDetectedDevice(CliHost& host, const CliOutput& output, const DeviceCatalogue& devices,
                             const std::string& selected, ProgrammerKind kind);
