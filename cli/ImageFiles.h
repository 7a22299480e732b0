#pragma once
// The HEX files of read, program and verify, against the images sized from the device.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/CliOutput.h"

using CliTranslator = std::function<std::string(const std::string& english)>;

// Fills image (erased first) from file; ExitSuccess, or the failure status after reporting it:
// a file that cannot be opened is unusable (usage status); a checksum error, a malformed record
// or bytes beyond the device's memory make the operation fail (the chip is left alone either way).
// memoryName: "code memory" or "EEPROM", for the message.
int LoadImageFile(const std::string& file, std::vector<std::uint8_t>& image, const std::string& memoryName,
                  const CliOutput& output, const CliTranslator& translate);

// True when file can be created or replaced: checked before a read so that a long read of the
// chip is not lost to a mistyped directory. False, never an exception, for a path that cannot
// be examined.
bool OutputPlaceExists(const std::string& file);

// Writes image to file; ExitSuccess, or the usage status after reporting "File Save Error".
int SaveImageFile(const std::string& file, const std::vector<std::uint8_t>& image, const CliOutput& output,
                  const CliTranslator& translate);
