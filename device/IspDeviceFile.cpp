#include "device/IspDeviceFile.h"

#include <cstring>
#include <utility>

#include "device/DeviceParams.h"
#include "device/IspDeviceRecord.h"
#include "platform/AsciiCase.h"
#include "platform/FileRead.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// "[section] key=value" as the section has the entry, "[section] key" where it has none.
std::string EntryText(const std::string& section, const Entries& entries, const std::string& key)
{
    for (const auto& [name, value] : entries)
        if (SameIgnoringAsciiCase(name, key))
            return "[" + section + "] " + name + "=" + value;
    return "[" + section + "] " + key;
}

DeviceFileProblem Problem(DeviceFileProblem::Kind what, const std::filesystem::path& file, std::string where,
                          std::string message)
{
    DeviceFileProblem problem;
    problem.What = what;
    problem.File = file;
    problem.Where = std::move(where);
    problem.Message = std::move(message);
    return problem;
}

}  // namespace

DeviceSource ReadIspDeviceIni(const IniFile& deviceIni, const std::filesystem::path& file,
                              const FuseBitsFile& fuseBits)
{
    DeviceSource source;
    source.File = file;
    const std::vector<IniSection> sections = deviceIni.ReadAllSections();
    source.Devices.reserve(sections.size());
    for (const IniSection& section : sections) {
        const TDeviceParams params = LoadDeviceEntries(section.Entries);
        FuseLayoutChoice choice = fuseBits.Choose(section.Name, params.Signature);
        CatalogueDevice device;
        device.Record = IspDeviceRecord(section.Name, file, params, choice.Layout ? &*choice.Layout : nullptr);
        if (choice.Layout)
            device.FuseBitsChip = choice.Layout->Chip;
        device.FuseBitsNotice = std::move(choice.Notice);
        if (const auto refusal = DeviceRefusalOf(params)) {
            device.Refusal = refusal->Message;
            source.Problems.push_back(Problem(DeviceFileProblem::Kind::DeviceRefused, file,
                                              EntryText(section.Name, section.Entries, refusal->Key), refusal->Message));
        }
        source.Devices.push_back(std::move(device));
    }
    for (std::string& line : deviceIni.ReadUnreadLines())
        source.Problems.push_back(
            Problem(DeviceFileProblem::Kind::LineNotRead, file, std::move(line), DeviceFileLineNotReadMessage));
    return source;
}

DeviceSource ReadIspDeviceFile(const std::filesystem::path& file, const FuseBitsFile& fuseBits)
{
    FileReadResult read = ReadWholeFile(file);
    if (read.Problem != FileReadProblem::None) {
        DeviceSource source;
        source.File = file;
        DeviceFileProblem problem =
            Problem(DeviceFileProblem::Kind::FileNotRead, file, {}, FileReadProblemText(read.Problem));
        if (read.Error != 0)
            problem.Detail = std::strerror(read.Error);
        problem.Read = read.Problem;
        problem.Error = read.Error;
        source.Problems.push_back(std::move(problem));
        return source;
    }
    return ReadIspDeviceIni(IniFile::FromText(std::move(read.Bytes)), file, fuseBits);
}

DeviceCatalogue IspCatalogueOfSections(const IniFile& deviceIni, const std::vector<std::string>& sections)
{
    DeviceCatalogue all;
    all.AddBase(ReadIspDeviceIni(deviceIni, deviceIni.Path(), FuseBitsFile()));
    DeviceSource named;
    named.File = deviceIni.Path();
    for (const std::string& section : sections)
        if (const CatalogueDevice* device = all.Find(section))
            named.Devices.push_back(*device);
    DeviceCatalogue catalogue;
    catalogue.AddBase(std::move(named));
    return catalogue;
}
