#include "production/JobImage.h"

#include <cstring>

#include "hexfile/ElfFile.h"
#include "hexfile/ElfReadMessage.h"
#include "hexfile/HexReadMessage.h"
#include "hexfile/ImageFormat.h"
#include "platform/FileRead.h"

namespace {

// The file's bytes laid over an image filled with fill, as the readers leave every byte the
// file does not give. Read over two fills, a byte the file gives is the same in both; any other
// is not. Reading twice costs little next to writing a chip, and keeps the readers as they are.
struct Laid {
    std::vector<std::uint8_t> Bytes;
    HexReadResult Read;
};

Laid LayOver(const std::filesystem::path& file, ImageFormat format, const std::vector<ElfPiece>* pieces,
             std::size_t size, std::uint8_t fill)
{
    Laid laid{std::vector<std::uint8_t>(size, fill), {}};
    if (pieces) {
        laid.Read.Opened = laid.Read.RecordFound = laid.Read.EndRecord = true;
        laid.Read.BeyondImage = !CopyElfPieces(*pieces, laid.Bytes.data(), static_cast<int>(size));
    } else {
        laid.Read = ReadMemoryImageFile(file.string(), format, laid.Bytes.data(), static_cast<int>(size));
    }
    return laid;
}

const char* ReadFailure(const HexReadResult& read)
{
    if (!read.Opened)
        return JobImageUnreadableMessage;
    if (!read.RecordFound)
        return NotIntelHexMessage;
    if (read.ChecksumError)
        return JobImageDamagedMessage;
    if (read.BeyondImage)
        return JobImageBeyondDeviceMessage;
    if (!read.EndRecord)
        return NoEndRecordMessage;
    return nullptr;
}

}  // namespace

JobImageLoad LoadJobImage(const std::filesystem::path& file, SerialMemory memory, std::size_t size,
                          const std::string& entry)
{
    JobImageLoad load;
    // Said first in the file system's words: a missing file, a folder, a device.
    const FileReadResult place = CheckFileReadable(file, std::uintmax_t{1} << 30);
    if (place.Problem != FileReadProblem::None) {
        load.Problem = ProductionProblem{JobImageUnreadableMessage, entry, FileReadProblemText(place.Problem),
                                         place.Error != 0 ? std::strerror(place.Error) : ""};
        return load;
    }
    const ImageFormat format = ImageFormatOfFile(file.string());
    std::optional<ElfReadResult> elf;
    const std::vector<ElfPiece>* pieces = nullptr;
    if (format == ImageFormat::Elf) {
        load.Elf = true;
        elf = ReadElfFile(file.string());
        if (!elf->Ok()) {
            load.Problem = ProductionProblem{ElfReadFailureMessage(elf->Problem), entry, nullptr, ""};
            return load;
        }
        pieces = memory == SerialMemory::Eeprom ? &elf->Contents.Eeprom : &elf->Contents.Code;
        load.ElfSignature = elf->Contents.Signature;
    }
    Laid erased = LayOver(file, format, pieces, size, 0xFF);
    if (const char* failure = ReadFailure(erased.Read)) {
        load.Problem = ProductionProblem{failure, entry, nullptr, ""};
        return load;
    }
    const Laid zeroed = LayOver(file, format, pieces, size, 0x00);
    load.Given.resize(size);
    for (std::size_t at = 0; at < size; ++at) {
        load.Given[at] = erased.Bytes[at] == zeroed.Bytes[at];
        load.GivesAnything = load.GivesAnything || load.Given[at];
    }
    load.Bytes = std::move(erased.Bytes);
    return load;
}
