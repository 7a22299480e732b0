#include "link/ProgrammingSession.h"

#include "platform/Clock.h"

ProgrammingSession::ProgrammingSession(TSerialLine& line, const TDeviceParams& device,
                                       const std::optional<FuseLayout>& fuseLayout,
                                       std::vector<std::uint8_t>& codeImage, std::vector<std::uint8_t>& dataImage,
                                       Clock* clock)
    : Line(line), Device(device), FuseLayoutInUse(fuseLayout), CodeImage(codeImage), DataImage(dataImage),
      SessionClock(clock) {}

Clock& ProgrammingSession::Time() const { return SessionClock != nullptr ? *SessionClock : ProgramClock(); }
