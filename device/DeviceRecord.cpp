#include "device/DeviceRecord.h"

#include "platform/AsciiCase.h"

const MemoryInfo* DeviceRecord::Find(Memory kind) const {
    for (const MemoryInfo& memory : Memories)
        if (memory.Kind == kind) return &memory;
    return nullptr;
}

std::optional<int> DeviceRecord::FindFuse(std::string_view name) const {
    for (std::size_t k = 0; k < Fuses.size(); ++k) {
        if (SameIgnoringAsciiCase(Fuses[k].Name, name)) return static_cast<int>(k);
        for (const std::string& alias : Fuses[k].Aliases)
            if (SameIgnoringAsciiCase(alias, name)) return static_cast<int>(k);
    }
    return std::nullopt;
}
