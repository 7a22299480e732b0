#include "hexfile/BinaryFile.h"

#include <string_view>

#include "platform/FileRead.h"
#include "platform/FileReplacement.h"

namespace {
// Far beyond the largest chip's memory: a larger file is no image of one.
constexpr std::uintmax_t MaxBinaryFileBytes = 64u * 1024u * 1024u;
} // namespace

HexReadResult ReadBinaryFile(const std::string& fileName, std::uint8_t* image, int length, std::uint32_t offset)
{
    HexReadResult result;
    const FileReadResult file = ReadWholeFile(fileName, MaxBinaryFileBytes);
    if (file.Problem != FileReadProblem::None)
        return result;
    result.Opened = true;
    result.RecordFound = true;
    result.EndRecord = true;
    const std::uint64_t limit = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    for (std::size_t i = 0; i < file.Bytes.size(); ++i) {
        const std::uint64_t address = std::uint64_t{offset} + i;
        if (address >= limit) {
            result.BeyondImage = true;
            break;
        }
        image[address] = static_cast<std::uint8_t>(file.Bytes[i]);
    }
    return result;
}

HexWriteResult WriteBinaryFile(const std::string& fileName, const std::uint8_t* image, int length)
{
    if (length < 0)
        length = 0;
    const std::string_view bytes(reinterpret_cast<const char*>(image), static_cast<std::size_t>(length));
    return {ReplaceFileContents(fileName, bytes).Error};
}
