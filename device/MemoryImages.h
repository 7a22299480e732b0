#pragma once
// The two program-wide memory images: one byte per chip byte, 0xFF for an erased byte.
// Their lengths are DeviceParams.CodeMemory and DeviceParams.DataMemory.
#include <cstdint>
#include <vector>

extern std::vector<std::uint8_t> CodeBuffer;
extern std::vector<std::uint8_t> DataBuffer;

// Releases both images and allocates them anew with the sizes of DeviceParams (contents 0xFF).
void AllocateImages();
// Releases both images.
void ReleaseImages();
// Fills images with 0xFF: selector below 2 the code image, 0 or 2 the EEPROM image.
void ClearImages(int selector);
