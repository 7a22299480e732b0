#include "chip/SessionFuses.h"

#include "chip/ProgrammingSession.h"
#include "device/DeviceRecord.h"
#include "device/FuseGuard.h"

std::vector<FuseGuardRule> SessionGuardRules(const ProgrammingSession& session) {
    if (session.Record != nullptr && session.Record->Interface == ProgrammingInterface::Updi)
        return session.Record->Guard;
    return FuseGuardRulesOf(session.Fuses());
}

std::uint8_t FuseValueWritten(const ProgrammingSession& session, std::uint8_t value, int fuse) {
    return GuardedFuseValue(SessionGuardRules(session), value, fuse);
}
