#include "chip/SessionFuses.h"

#include "chip/ProgrammingSession.h"
#include "device/FuseGuard.h"

std::uint8_t FuseValueWritten(const ProgrammingSession& session, std::uint8_t value, int fuse) {
    return GuardedFuseValue(session.Fuses(), value, fuse);
}
