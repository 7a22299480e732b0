#include "cli/ImageFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "hexfile/ElfReadMessage.h"
#include "hexfile/HexFile.h"
#include "hexfile/HexReadMessage.h"
#include "hexfile/ImageFormat.h"

namespace {

// An ELF program's part for one memory, as a result the checks below read like any file's.
HexReadResult LoadFromElf(const std::string& file, std::vector<std::uint8_t>& image, const std::string& memoryName,
                          ElfReadProblem& problem) {
    const ElfReadResult elf = ReadElfFile(file);
    problem = elf.Problem;
    HexReadResult result;
    if (!elf.Ok())
        return result;
    result.Opened = result.RecordFound = result.EndRecord = true;
    const std::vector<ElfPiece>& pieces = memoryName == "EEPROM" ? elf.Contents.Eeprom : elf.Contents.Code;
    result.BeyondImage = !CopyElfPieces(pieces, image.data(), static_cast<int>(image.size()));
    return result;
}

}  // namespace

Outcome LoadImageFile(const std::string& file, std::vector<std::uint8_t>& image, const std::string& memoryName,
                      const CliOutput& output, const CliTranslator& translate, std::uint32_t binaryOffset) {
    std::fill(image.begin(), image.end(), 0xFF);
    const ImageFormat format = ImageFormatOfFile(file);
    ElfReadProblem elfProblem = ElfReadProblem::None;
    const HexReadResult result =
        format == ImageFormat::Elf
            ? LoadFromElf(file, image, memoryName, elfProblem)
            : ReadMemoryImageFile(file, format, image.data(), static_cast<int>(image.size()), binaryOffset);
    const std::string head = file + ": " + translate("File Open Error") + ": ";
    // A file that is there but is no usable program says why in its own words.
    if (elfProblem != ElfReadProblem::None && elfProblem != ElfReadProblem::CannotOpen)
        return output.Fail(Outcome::FileMalformed, file + ": " + translate(ElfReadFailureMessage(elfProblem)));
    if (!result.Opened)
        return output.Fail(Outcome::FileUnreadable, head + translate("the file cannot be opened"));
    if (!result.RecordFound && result.CutLine == 0)
        return output.Fail(Outcome::FileMalformed, file + ": " + translate(NotIntelHexMessage));
    if (result.ChecksumError)
        return output.Fail(Outcome::FileMalformed, head + translate("checksum error or malformed record"));
    if (result.BeyondImage) {
        return output.Fail(Outcome::FileMalformed,
                           head + translate("the file addresses bytes beyond the device's " + memoryName) +
                               " (" + std::to_string(image.size()) + " bytes)");
    }
    if (result.CutLine != 0 || !result.EndRecord)
        return output.Fail(Outcome::FileMalformed, file + ": " + HexReadFailureText(result, translate));
    return Outcome::Done;
}

bool OutputPlaceExists(const std::string& file) {
    // A path that cannot be examined (a name longer than the system allows, a symlink loop, a
    // folder without search permission) is no place to write to; it must not end the program.
    const std::filesystem::path path(file);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error && status.type() != std::filesystem::file_type::not_found)
        return false;
    if (std::filesystem::is_directory(status))
        return false;
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() || std::filesystem::is_directory(parent, error);
}

Outcome SaveImageFile(const std::string& file, const std::vector<std::uint8_t>& image, const CliOutput& output,
                      const CliTranslator& translate) {
    if (const HexWriteResult written = WriteMemoryImageFile(file, image.data(), static_cast<int>(image.size())); !written)
        return output.Fail(Outcome::FileNotWritten,
                           file + ": " + translate("File Save Error") + ": " + std::strerror(written.Error));
    return Outcome::Done;
}

std::optional<ElfContents> ElfProgramContents(const std::string& file) {
    if (ImageFormatOfFile(file) != ImageFormat::Elf)
        return std::nullopt;
    ElfReadResult elf = ReadElfFile(file);
    if (!elf.Ok())
        return std::nullopt;
    return std::move(elf.Contents);
}
