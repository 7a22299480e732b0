#include "commands/CommandStay.h"

#include "chip/ChipAccess.h"
#include "device/DeviceRecord.h"

CommandStay::CommandStay(ProgrammerHost& host) : Host(host)
{
    const DeviceRecord* record = host.Session().Record;
    if (record == nullptr || record->Interface != ProgrammingInterface::Updi || host.InProgMode ||
        host.StopRequested())
        return;
    Entered = host.Session().Chip().Begin(host) == Outcome::Done;
    // A stay that could not be entered is the steps' to tell of, as they would without it.
    if (!Entered)
        host.LastLinkDiagnosis = {};
}

CommandStay::~CommandStay()
{
    if (Entered)
        Host.Session().Chip().End(Host);
}
