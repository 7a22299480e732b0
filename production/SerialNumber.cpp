#include "production/SerialNumber.h"

#include <algorithm>

bool SerialWidthAllowed(SerialForm form, int width)
{
    return width >= 1 && width <= (form == SerialForm::Decimal ? MaxDecimalSerialWidth : MaxBinarySerialWidth);
}

std::uint64_t LargestSerialNumber(SerialForm form, int width)
{
    if (!SerialWidthAllowed(form, width))
        return 0;
    if (form == SerialForm::Decimal) {
        std::uint64_t largest = 0;
        for (int digit = 0; digit < width; ++digit)
            largest = largest * 10 + 9;
        return largest;
    }
    return width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

std::optional<std::vector<std::uint8_t>> EncodeSerialNumber(std::uint64_t number, SerialForm form, int width)
{
    if (!SerialWidthAllowed(form, width) || number > LargestSerialNumber(form, width))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // Filled from the least significant end: the last byte for big-endian and decimal.
        const std::size_t at = form == SerialForm::LittleEndian ? k : bytes.size() - 1 - k;
        if (form == SerialForm::Decimal) {
            bytes[at] = static_cast<std::uint8_t>('0' + number % 10);
            number /= 10;
        } else {
            bytes[at] = static_cast<std::uint8_t>(number & 0xFF);
            number >>= 8;
        }
    }
    return bytes;
}

std::optional<std::uint64_t> DecodeSerialNumber(const std::vector<std::uint8_t>& bytes, SerialForm form)
{
    const int width = static_cast<int>(bytes.size());
    if (!SerialWidthAllowed(form, width))
        return std::nullopt;
    std::uint64_t number = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // From the most significant end.
        const std::uint8_t byte = bytes[form == SerialForm::LittleEndian ? bytes.size() - 1 - k : k];
        if (form == SerialForm::Decimal) {
            if (byte < '0' || byte > '9')
                return std::nullopt;
            number = number * 10 + static_cast<std::uint64_t>(byte - '0');
        } else {
            number = number << 8 | byte;
        }
    }
    return number;
}

bool SerialPlaceFits(const SerialNumberPlace& place, std::uint64_t memorySize)
{
    return place.Width >= 1 && std::uint64_t{place.Address} + static_cast<std::uint64_t>(place.Width) <= memorySize;
}

std::optional<std::vector<std::uint8_t>> ImageWithSerialNumber(const std::vector<std::uint8_t>& image,
                                                               const SerialNumberPlace& place, std::uint64_t number)
{
    const std::optional<std::vector<std::uint8_t>> bytes = EncodeSerialNumber(number, place.Form, place.Width);
    if (!bytes || !SerialPlaceFits(place, image.size()))
        return std::nullopt;
    std::vector<std::uint8_t> copy = image;
    std::copy(bytes->begin(), bytes->end(), copy.begin() + place.Address);
    return copy;
}

std::optional<std::uint64_t> SerialNumberIn(const std::vector<std::uint8_t>& image, const SerialNumberPlace& place)
{
    if (!SerialPlaceFits(place, image.size()))
        return std::nullopt;
    const auto first = image.begin() + place.Address;
    return DecodeSerialNumber(std::vector<std::uint8_t>(first, first + place.Width), place.Form);
}
