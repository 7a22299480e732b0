#include "cli/ImageFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli/ExitStatus.h"
#include "hexfile/HexFile.h"
#include "hexfile/HexReadMessage.h"

int LoadImageFile(const std::string& file, std::vector<std::uint8_t>& image, const std::string& memoryName,
                  const CliOutput& output, const CliTranslator& translate) {
    std::fill(image.begin(), image.end(), 0xFF);
    const HexReadResult result = ReadHexFile(file, image.data(), static_cast<int>(image.size()));
    const std::string head = file + ": " + translate("File Open Error") + ": ";
    if (!result.Opened)
        return output.Fail(ExitUsageError, head + translate("the file cannot be opened"));
    if (!result.RecordFound)
        return output.Fail(ExitOperationFailed, file + ": " + translate(NotIntelHexMessage));
    if (result.ChecksumError)
        return output.Fail(ExitOperationFailed, head + translate("checksum error or malformed record"));
    if (result.BeyondImage) {
        return output.Fail(ExitOperationFailed,
                           head + translate("the file addresses bytes beyond the device's " + memoryName) +
                               " (" + std::to_string(image.size()) + " bytes)");
    }
    if (!result.EndRecord)
        return output.Fail(ExitOperationFailed, file + ": " + translate(NoEndRecordMessage));
    return ExitSuccess;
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

int SaveImageFile(const std::string& file, const std::vector<std::uint8_t>& image, const CliOutput& output,
                  const CliTranslator& translate) {
    if (const HexWriteResult written = WriteHexFile(file, image.data(), static_cast<int>(image.size())); !written)
        return output.Fail(ExitUsageError, file + ": " + translate("File Save Error") + ": " + std::strerror(written.Error));
    return ExitSuccess;
}
