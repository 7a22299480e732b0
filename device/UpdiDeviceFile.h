#pragma once
// The device file of the parts programmed through UPDI (DeviceUpdi.ini beside Device.ini): one
// section per part with its System Information Block facts, memories by base address, size and
// page, the fuse registers by name with their addresses and factory values, the lock, and the
// guard that keeps the UPDI pin a UPDI pin. The header of resources/DeviceUpdi.ini describes the
// keys. Every section is checked as it is read: a section that cannot be a part is refused with
// a message that names it and what is wrong, and never stops the others from loading.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"

class IniFile;

// The file's name beside the executable, as Device.ini's.
inline constexpr const char* UpdiDeviceFileName = "DeviceUpdi.ini";

struct UpdiDeviceFileLoad {
    // The parts that can be used, in file order.
    std::vector<DeviceRecord> Records;
    // One line per refused section or unreadable file: "[ATtiny1614] Flash=$8000,16384,60: the
    // page size is not a power of two that divides the size" (English).
    std::vector<std::string> Problems;
};

// Every section of the file. A missing file gives no records and one problem.
UpdiDeviceFileLoad LoadUpdiDeviceFile(const std::filesystem::path& file);
UpdiDeviceFileLoad LoadUpdiDevices(const IniFile& file);

// One section: the record, or the problem (English) why the section is refused.
struct UpdiSectionLoad {
    std::optional<DeviceRecord> Record;
    std::string Problem;
};
UpdiSectionLoad LoadUpdiSection(const IniFile& file, const std::string& section);

// Why a UPDI record cannot be used, or nothing when it can: for records from anywhere (the
// loader checks each one with it).
std::optional<std::string> UpdiRecordProblem(const DeviceRecord& record);
