#include "chip/ProgrammingSession.h"

#include <cassert>

#include "platform/Clock.h"

ProgrammingSession::ProgrammingSession(const TDeviceParams& device, const std::optional<FuseLayout>& fuseLayout,
                                       std::vector<std::uint8_t>& codeImage, std::vector<std::uint8_t>& dataImage,
                                       Clock* clock)
    : Device(device), FuseLayoutInUse(fuseLayout), CodeImage(codeImage), DataImage(dataImage), SessionClock(clock) {}

ChipAccess& ProgrammingSession::Chip() const {
    assert(Access != nullptr);
    return *Access;
}

Clock& ProgrammingSession::Time() const { return SessionClock != nullptr ? *SessionClock : ProgramClock(); }
