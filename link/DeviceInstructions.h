#pragma once
// Which instructions the selected device record defines: an instruction field whose first byte
// is 0 means the device lacks it, and the routines that need it do nothing and report so. The
// commands ask here to tell a step that has nothing to do from one that failed.
#include <cstdint>

#include "device/DeviceParams.h"

inline bool DefinesInstruction(std::int32_t field) { return (field & 0xFF) != 0; }

inline bool DeviceCanReadEeprom() { return DefinesInstruction(DeviceParams.ReadEEPROM); }
inline bool DeviceCanWriteCode() { return DefinesInstruction(DeviceParams.WriteProgram); }
inline bool DeviceCanWriteEeprom() { return DefinesInstruction(DeviceParams.WriteEEPROM); }
// Read Lock Bits needs its masks too: without them the answer cannot be read.
inline bool DeviceCanReadLockBits() {
    const auto code = static_cast<std::uint32_t>(DeviceParams.ReadLockBit);
    return (code & 0xFF) != 0 && ((code >> 16) & 0xFF) != 0 && ((code >> 24) & 0xFF) != 0;
}
