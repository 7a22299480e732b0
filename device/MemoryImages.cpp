#include "device/MemoryImages.h"

#include "device/DeviceParams.h"

#include <algorithm>

std::vector<std::uint8_t> CodeBuffer;
std::vector<std::uint8_t> DataBuffer;

void AllocateImages()
{
    ReleaseImages();
    // Negative sizes never reach here (DeviceRefusal), but an image is never given one.
    CodeBuffer.assign(static_cast<std::size_t>(std::max(DeviceParams.CodeMemory, 0)), 0xFF);
    DataBuffer.assign(static_cast<std::size_t>(std::max(DeviceParams.DataMemory, 0)), 0xFF);
}

void ReleaseImages()
{
    // Swapping with empty vectors gives the memory back, which clear() would not.
    std::vector<std::uint8_t>().swap(CodeBuffer);
    std::vector<std::uint8_t>().swap(DataBuffer);
}

void ClearImages(int selector)
{
    // Fill what exists, up to the device's size, so a missing image is never written past.
    auto fill = [](std::vector<std::uint8_t>& image, std::int32_t size) {
        const std::size_t count = std::min(image.size(), static_cast<std::size_t>(std::max(size, 0)));
        std::fill_n(image.begin(), count, std::uint8_t{0xFF});
    };
    if (selector < 2)
        fill(CodeBuffer, DeviceParams.CodeMemory);
    if (selector == 0 || selector == 2)
        fill(DataBuffer, DeviceParams.DataMemory);
}
