#pragma once
// The session of the program-wide names (SerialLine, DeviceParams, the selected fuse layout,
// CodeBuffer, DataBuffer), as the window has it: the tests of the routines arrange the device,
// the line and the images through those names.
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "link/ProgrammingSession.h"
#include "link/SerialLine.h"

class ProgramWideSession final : public ProgrammingSession {
public:
    ProgramWideSession() : ProgrammingSession(SerialLine, DeviceParams, SelectedFuseLayout, CodeBuffer, DataBuffer) {}
};
