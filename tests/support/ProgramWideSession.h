#pragma once
// The session of the program-wide names (SerialLine, DeviceParams, the selected fuse layout,
// CodeBuffer, DataBuffer), as the window has it, with the bit-bang programmer on SerialLine: the
// tests of the routines arrange the device, the line and the images through those names.
#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "isp/BitBangProgrammer.h"
#include "line/SerialLine.h"

class ProgramWideSession final : public ProgrammingSession {
public:
    ProgramWideSession()
        : ProgrammingSession(DeviceParams, SelectedFuseLayout, CodeBuffer, DataBuffer), Bits(*this, SerialLine) {}

    BitBangProgrammer& Programmer() { return Bits; }

private:
    BitBangProgrammer Bits;
};
