#pragma once
// The one message a failed load of an Intel HEX file gets (English text of section "Default",
// translated where it is shown), the most serious fault first.
#include <functional>
#include <string>

#include "hexfile/HexFile.h"

inline constexpr const char* HexFileOpenErrorMessage = "File Open Error";
inline constexpr const char* NotIntelHexMessage = "The file is not an Intel HEX file.";
// Data past the device's memory cannot be programmed, so such a file is not a good image of
// the chip; a load that silently dropped part of a firmware would be a failure passed off as
// a success.
inline constexpr const char* BeyondDeviceMessage =
    "The file holds data beyond the end of the device's memory; that data was not loaded.";
inline constexpr const char* NoEndRecordMessage =
    "The file ends without an end record; it may be cut short.";
// The same cause where the end of the file cut a record in two; %1 is its line.
inline constexpr const char* CutRecordMessage =
    "The file ends in the middle of line %1, without an end record; it may be cut short.";

// nullptr when the load succeeded.
const char* HexReadFailureMessage(const HexReadResult& result);
// The message as the user reads it: translate(HexReadFailureMessage) with the line it names
// filled in; empty when the load succeeded.
std::string HexReadFailureText(const HexReadResult& result, const std::function<std::string(const std::string&)>& translate);
