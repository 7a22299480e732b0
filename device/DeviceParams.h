#pragma once
// The selected device's parameters: one program-wide record of signed 32-bit fields, and the
// device's fuse instructions. Instruction fields hold their bytes in sending order, the first
// byte in bits 0-7; where a field's meaning allows it, 0 means the device lacks the instruction.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/FuseForms.h"

class IniFile;

struct TDeviceParams {
    std::int32_t CodeMemory = 1024;
    std::int32_t DataMemory = 64;
    std::int32_t CodePageSize = 0;
    std::int32_t DataPageSize = 0;
    std::int32_t DeviceIndex = -1;
    std::int32_t Signature = 0x01901E;
    std::int32_t ReadSignature = 0x30;
    std::int32_t ProgramEnable = 0x53AC;
    std::int32_t ChipErase = 0x80AC;
    std::int32_t ReadProgram = 0x20;
    std::int32_t WriteProgram = 0x40;
    std::int32_t ReadEEPROM = 0xA0;
    std::int32_t WriteEEPROM = 0xC0;
    std::int32_t WriteProgramPage = 0x4C;
    std::int32_t LoadEEPROMPage = 0xC1;
    std::int32_t WriteEEPROMPage = 0xC2;
    std::int32_t WriteLockBit = 0xF9AC;
    std::int32_t Polling = 0;
    std::int32_t ExtAdress = 0x4D;
    std::int32_t StartPosCode = 0;
    std::int32_t StartPosData = 0;
    std::int32_t wtFlash = 4;
    std::int32_t wtEEPROM = 4;
    std::int32_t wtErase = 8;
    // Read Lock Bits: bytes 0 and 1 the instruction's first two bytes; bytes 2 and 3 the bit of
    // the answer that holds LB1 and the one that holds LB2, as masks. 0: the device has none.
    std::int32_t ReadLockBit = 0;
    // How each fuse is read and written; the classic forms unless Device.ini says otherwise.
    DeviceFuseForms FuseForms;
    // The first fuse form entry of the section that is not a form, as "key=value"; empty when
    // every one is.
    std::string FuseFormProblem;
    // 1 where the data sheet resyncs a chip that did not echo Programming Enable with a positive
    // SCK pulse (the AT90S parts); 0, a positive RESET pulse as on the later parts. The later
    // parts' rule, also for the built-in record: a Device.ini without the key gets it.
    std::int32_t ResyncBySck = 0;

    bool operator==(const TDeviceParams&) const = default;
};

// The program-wide record; holds the built-in defaults (an AT90S1200) from program start.
extern TDeviceParams DeviceParams;

// Sets every field to its built-in default except StartPosCode and StartPosData.
void ResetDeviceParams();

// A Device.ini value list: comma-separated items, "$" items hexadecimal, others StrToIntDef;
// item k is added shifted left by 8 x (k mod 4). An empty (trimmed) text gives defaultValue.
std::int32_t ParseValueList(const std::string& text, std::int32_t defaultValue);

// The record for one section of Device.ini: the built-in defaults (StartPosCode and
// StartPosData 0) overridden by the section's keys.
TDeviceParams LoadDeviceSection(const IniFile& deviceIni, const std::string& section);
// The same for a section already read: its entries as IniFile gives them.
TDeviceParams LoadDeviceEntries(const std::vector<std::pair<std::string, std::string>>& entries);

// Why a record cannot be used as the selected device, as an English message text to be
// translated, or nothing when it can: negative memory sizes or ones larger than an image the
// program can save (MaxHexImageBytes), page sizes that are neither 0 nor a power of two
// dividing the memory size, a fuse form that is not one.
std::optional<std::string> DeviceRefusal(const TDeviceParams& params);

// DeviceRefusal's message and the key of the section whose value makes the record unusable
// ("CodePageSize", "ReadFuseLow"), for a message that names the entry.
struct DeviceRefusalReason {
    std::string Message;
    std::string Key;
};
std::optional<DeviceRefusalReason> DeviceRefusalOf(const TDeviceParams& params);

// The one text DeviceRefusal gives (English; translated by the caller through the language file).
inline constexpr const char* DeviceRefusalMessage =
    "This device cannot be used: its memory or page sizes in Device.ini are not valid.";
inline constexpr const char* DeviceFuseFormRefusalMessage =
    "This device cannot be used: its fuse instructions in Device.ini are not valid.";
