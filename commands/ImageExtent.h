#pragma once
// The byte count a command hands to a memory routine. The images are sized from DeviceParams
// when a device is selected, so the two agree; should they ever not (a record changed without
// reallocating the images), the routines must still never reach past the end of an image.
#include <algorithm>
#include <cstdint>
#include <vector>

inline int ImageExtent(const std::vector<std::uint8_t>& image, std::int32_t memorySize)
{
    const auto available = static_cast<std::int64_t>(image.size());
    return static_cast<int>(std::clamp<std::int64_t>(memorySize, 0, available));
}
