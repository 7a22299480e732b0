#include "chip/ChipHost.h"

#include "chip/ProgrammingSession.h"

bool ChipHost::StopRequested() const { return WorkingSession->StopRequested(); }
