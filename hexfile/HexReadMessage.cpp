#include "hexfile/HexReadMessage.h"

const char* HexReadFailureMessage(const HexReadResult& result)
{
    if (!result.Opened)
        return HexFileOpenErrorMessage;
    // Nothing of the file was a record: whatever else is wrong with it, this says it all.
    if (!result.RecordFound)
        return NotIntelHexMessage;
    if (result.ChecksumError)
        return HexFileOpenErrorMessage;
    if (result.BeyondImage)
        return BeyondDeviceMessage;
    if (!result.EndRecord)
        return NoEndRecordMessage;
    return nullptr;
}
