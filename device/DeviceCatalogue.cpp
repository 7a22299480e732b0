#include "device/DeviceCatalogue.h"

#include <utility>

#include "platform/AsciiCase.h"

std::optional<FuseLayout> CatalogueDevice::FuseBits() const
{
    if (!FuseBitsChip)
        return std::nullopt;
    FuseLayout layout;
    layout.Chip = *FuseBitsChip;
    for (const FuseInfo& fuse : Record.Fuses)
        layout.Fuses.push_back(fuse.Layout);
    return layout;
}

FuseLayoutChoice CatalogueDevice::FuseBitsChoice() const
{
    return {FuseBits(), FuseBitsNotice};
}

void DeviceCatalogue::Put(CatalogueDevice device)
{
    const std::string key = LowerAsciiText(device.Record.Name);
    const auto [where, added] = ByName.try_emplace(key, List.size());
    if (added)
        List.push_back(std::move(device));
    else
        List[where->second] = std::move(device);
}

void DeviceCatalogue::AddBase(DeviceSource source)
{
    if (!HasBase)
        Base = source.File;
    HasBase = true;
    FilesRead.push_back(source.File);
    // The designed reading of the device file says nothing of its lines and sections: a
    // device that cannot be used says why when it is chosen.
    for (DeviceFileProblem& problem : source.Problems)
        if (problem.What == DeviceFileProblem::Kind::FileNotRead)
            Told.push_back(std::move(problem));
    List.reserve(List.size() + source.Devices.size());
    ByName.reserve(List.capacity());
    for (CatalogueDevice& device : source.Devices)
        Put(std::move(device));
}

void DeviceCatalogue::AddOnTop(DeviceSource source)
{
    FilesRead.push_back(source.File);
    for (DeviceFileProblem& problem : source.Problems)
        if (problem.What != DeviceFileProblem::Kind::FileNotRead || problem.Read != FileReadProblem::Missing)
            Told.push_back(std::move(problem));
    for (CatalogueDevice& device : source.Devices)
        if (!device.Refusal)
            Put(std::move(device));
}

const CatalogueDevice* DeviceCatalogue::Find(std::string_view name) const
{
    const auto found = ByName.find(LowerAsciiText(name));
    return found == ByName.end() ? nullptr : &List[found->second];
}

std::vector<const CatalogueDevice*> DeviceCatalogue::WithSignature(std::uint32_t signature) const
{
    std::vector<const CatalogueDevice*> devices;
    for (const CatalogueDevice& device : List)
        if (static_cast<std::uint32_t>(device.Record.Signature) == signature && !device.Refusal)
            devices.push_back(&device);
    return devices;
}

std::vector<std::string> DeviceCatalogue::NamesWithSignature(std::uint32_t signature) const
{
    std::vector<std::string> names;
    for (const CatalogueDevice* device : WithSignature(signature))
        names.push_back(device->Record.Name);
    return names;
}

const CatalogueDevice* DeviceCatalogue::FirstOf(ProgrammingInterface interface) const
{
    for (const CatalogueDevice& device : List)
        if (device.Record.Interface == interface && !device.Refusal) return &device;
    return nullptr;
}

std::filesystem::path DeviceCatalogue::BaseFile() const
{
    return Base;
}

const DeviceFileProblem* DeviceCatalogue::BaseFileProblem() const
{
    for (const DeviceFileProblem& problem : Told)
        if (problem.What == DeviceFileProblem::Kind::FileNotRead && HasBase && problem.File == Base)
            return &problem;
    return nullptr;
}
