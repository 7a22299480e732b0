#pragma once
// Which instructions a device record defines: an instruction field whose first byte
// is 0 means the device lacks it, and the routines that need it do nothing and report so. The
// commands ask here to tell a step that has nothing to do from one that failed.
#include <cstdint>

#include "device/DeviceParams.h"

// Byte k (0 first on the line) of an instruction field.
inline std::uint8_t InstructionByte(std::int32_t field, int k) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(field) >> (8 * k));
}

inline bool DefinesInstruction(std::int32_t field) { return InstructionByte(field, 0) != 0; }

inline bool DeviceCanReadEeprom(const TDeviceParams& device) { return DefinesInstruction(device.ReadEEPROM); }
inline bool DeviceCanWriteCode(const TDeviceParams& device) { return DefinesInstruction(device.WriteProgram); }
inline bool DeviceCanWriteEeprom(const TDeviceParams& device) { return DefinesInstruction(device.WriteEEPROM); }
// Whether the device reads or writes that fuse (0 low, 1 high, 2 extended) over the serial
// interface; the classic AT90S parts have one fuse instruction, or none.
inline bool DeviceCanReadFuse(const TDeviceParams& device, int fuse) {
    return fuse >= 0 && fuse < 3 && device.FuseForms.Read[static_cast<std::size_t>(fuse)].has_value();
}
inline bool DeviceCanWriteFuse(const TDeviceParams& device, int fuse) {
    return fuse >= 0 && fuse < 3 && device.FuseForms.Write[static_cast<std::size_t>(fuse)].has_value();
}
// Read Lock Bits needs its masks too: without them the answer cannot be read.
inline bool DeviceCanReadLockBits(const TDeviceParams& device) {
    const std::int32_t code = device.ReadLockBit;
    return InstructionByte(code, 0) != 0 && InstructionByte(code, 2) != 0 && InstructionByte(code, 3) != 0;
}
