#include "HexTestFiles.h"

#include <cstdio>
#include <random>

std::string MakeRecord(unsigned address, unsigned type, const std::vector<std::uint8_t>& data)
{
    std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), (address >> 8) & 0xFF, address & 0xFF, type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned b : bytes)
        sum += b;
    bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
    std::string text = ":";
    char digits[3];
    for (unsigned b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

std::vector<std::uint8_t> PatternImage(std::size_t length)
{
    std::mt19937 random(12345);
    std::vector<std::uint8_t> image(length);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(random());
    // Erased stretches, some on block boundaries and some not, so that blocks are left out and
    // partly erased blocks are kept.
    for (std::size_t start = 0x100; start + 0x180 <= length; start += 0x1000)
        std::fill(image.begin() + start, image.begin() + start + 0x40 + (start / 0x1000) % 7, 0xFF);
    return image;
}
