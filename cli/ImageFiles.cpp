#include "cli/ImageFiles.h"

#include <algorithm>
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
    const std::filesystem::path path(file);
    if (std::filesystem::is_directory(path))
        return false;
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() || std::filesystem::is_directory(parent);
}

int SaveImageFile(const std::string& file, const std::vector<std::uint8_t>& image, const CliOutput& output,
                  const CliTranslator& translate) {
    if (!WriteHexFile(file, image.data(), static_cast<int>(image.size())))
        return output.Fail(ExitUsageError, file + ": " + translate("File Save Error"));
    return ExitSuccess;
}
