#include "hexfile/HexReadMessage.h"

#include "platform/TextPlaceholder.h"

const char* HexReadFailureMessage(const HexReadResult& result)
{
    if (!result.Opened)
        return HexFileOpenErrorMessage;
    // Nothing of the file was a record: whatever else is wrong with it, this says it all. A
    // file cut inside its first record is a HEX file all the same.
    if (!result.RecordFound && result.CutLine == 0)
        return NotIntelHexMessage;
    if (result.ChecksumError)
        return HexFileOpenErrorMessage;
    if (result.BeyondImage)
        return BeyondDeviceMessage;
    if (result.CutLine != 0)
        return CutRecordMessage;
    if (!result.EndRecord)
        return NoEndRecordMessage;
    return nullptr;
}

std::string HexReadFailureText(const HexReadResult& result, const std::function<std::string(const std::string&)>& translate)
{
    const char* message = HexReadFailureMessage(result);
    if (!message)
        return {};
    return WithPlaceholder(translate(message), std::to_string(result.CutLine));
}
