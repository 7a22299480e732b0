#include "updi/UpdiNvm.h"

#include "updi/UpdiNvmV0.h"
#include "updi/UpdiNvmV2.h"

bool UpdiNvmVersionSupported(int version) { return version == 0 || version == 2; }

std::unique_ptr<UpdiNvm> MakeUpdiNvm(UpdiLink& link, const DeviceRecord& device)
{
    if (!device.Updi) return nullptr;
    const MemoryInfo* flash = device.Find(Memory::Code);
    const std::uint32_t page = flash ? flash->PageSize : 0;
    switch (device.Updi->NvmVersion) {
    case 0: return std::make_unique<UpdiNvmV0>(link, device.Updi->NvmBase, page);
    case 2: return std::make_unique<UpdiNvmV2>(link, device.Updi->NvmBase, page);
    default: return nullptr;
    }
}
