#pragma once
// The device record of a part programmed with the 4-byte serial instructions, made from its
// Device.ini record and the fuse layout chosen for it: the lists and the guard rules that every
// programmer reads, beside the classic record the instruction layer reads.
#include <filesystem>
#include <string>

#include "device/DeviceParams.h"
#include "device/DeviceRecord.h"
#include "device/FuseLayout.h"

// layout: the chip's fuse bits by name, or nullptr where they are not known. A memory of size 0
// (or less) is left out of the list, as the chip has none; the classic record keeps its size,
// so such a device behaves as it always did. The fuses are those the layout has (1 to 3), or
// all three classic ones where the layout is not known, each readable and writable where the
// device has that fuse form.
DeviceRecord IspDeviceRecord(const std::string& name, const std::filesystem::path& sourceFile,
                             const TDeviceParams& params, const FuseLayout* layout);
