#include "chip/ChipHost.h"

#include "link/ProgrammingSession.h"

bool ChipHost::StopRequested() const { return WorkingSession->StopRequested(); }
