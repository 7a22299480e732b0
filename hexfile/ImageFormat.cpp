#include "hexfile/ImageFormat.h"

#include <unistd.h>

#include <filesystem>

#include "hexfile/BinaryFile.h"
#include "hexfile/ElfFile.h"
#include "hexfile/SRecordFile.h"
#include "platform/AsciiCase.h"
#include "platform/FileRead.h"

namespace {

std::string LowerExtension(const std::string& fileName)
{
    return LowerAsciiText(std::filesystem::path(fileName).extension().string());
}

// The first character of the file that is not white space, and the one after it ('\0' for
// none). Only the beginning is read: a FIFO or a device is never opened.
std::pair<char, char> FirstCharacters(const std::string& fileName)
{
    FileReadResult refusal;
    const int fd = OpenFileForReading(fileName, std::uintmax_t{1} << 40, refusal);
    if (fd < 0)
        return {'\0', '\0'};
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    ssize_t i = 0;
    while (i < got && (buffer[i] == ' ' || buffer[i] == '\t' || buffer[i] == '\r' || buffer[i] == '\n'))
        ++i;
    if (i >= got)
        return {'\0', '\0'};
    return {buffer[i], i + 1 < got ? buffer[i + 1] : '\0'};
}

} // namespace

ImageFormat ImageFormatOfFile(const std::string& fileName)
{
    if (HasElfMagic(fileName))
        return ImageFormat::Elf;
    if (LowerExtension(fileName) == ".bin")
        return ImageFormat::Binary;
    const auto [first, second] = FirstCharacters(fileName);
    if (first == 'S' && second >= '0' && second <= '9')
        return ImageFormat::SRecord;
    return ImageFormat::IntelHex;
}

ImageFormat ImageFormatForName(const std::string& fileName)
{
    const std::string extension = LowerExtension(fileName);
    if (extension == ".srec" || extension == ".s19" || extension == ".s28" || extension == ".s37")
        return ImageFormat::SRecord;
    if (extension == ".bin")
        return ImageFormat::Binary;
    if (extension == ".elf")
        return ImageFormat::Elf;
    return ImageFormat::IntelHex;
}

HexReadResult ReadMemoryImageFile(const std::string& fileName, ImageFormat format, std::uint8_t* image,
                                  int length, std::uint32_t binaryOffset)
{
    switch (format) {
    case ImageFormat::SRecord:
        return ReadSRecordFile(fileName, image, length);
    case ImageFormat::Binary:
        return ReadBinaryFile(fileName, image, length, binaryOffset);
    case ImageFormat::Elf:
        return {};
    case ImageFormat::IntelHex:
        break;
    }
    return ReadHexFile(fileName, image, length);
}

HexWriteResult WriteMemoryImageFile(const std::string& fileName, const std::uint8_t* image, int length)
{
    switch (ImageFormatForName(fileName)) {
    case ImageFormat::SRecord:
        return WriteSRecordFile(fileName, image, length, SRecordAddressSizeForName(fileName));
    case ImageFormat::Binary:
        return WriteBinaryFile(fileName, image, length);
    case ImageFormat::Elf:
        return {ENOTSUP};  // an ELF program is the toolchain's to make
    case ImageFormat::IntelHex:
        break;
    }
    return WriteHexFile(fileName, image, length);
}
