#include "production/ProductionJob.h"

#include <algorithm>

ChipImages ImagesForChip(const ProductionJob& job, std::optional<std::uint64_t> serialNumber)
{
    ChipImages images{job.Code, job.Eeprom, job.UserRow};
    if (!job.SerialNumber || !serialNumber)
        return images;
    const SerialNumberPlace& place = job.SerialNumber->Place;
    std::vector<std::uint8_t>& image = place.Memory == SerialMemory::Code     ? images.Code
                                       : place.Memory == SerialMemory::Eeprom ? images.Eeprom
                                                                              : images.UserRow;
    if (std::optional<std::vector<std::uint8_t>> numbered = ImageWithSerialNumber(image, place, *serialNumber))
        image = std::move(*numbered);
    return images;
}

bool JobNeedsChipFuses(const ProductionJob& job)
{
    return std::any_of(job.FuseBitChanges.begin(), job.FuseBitChanges.end(), [&](const FuseBitChange& change) {
        return !job.FuseValues[static_cast<std::size_t>(change.Fuse)];
    });
}

std::array<std::optional<std::uint8_t>, 3> JobFuseValues(const ProductionJob& job,
                                                         const std::array<std::uint8_t, 3>& chipFuses)
{
    std::array<std::optional<std::uint8_t>, 3> values = job.FuseValues;
    for (const FuseBitChange& change : job.FuseBitChanges) {
        const auto fuse = static_cast<std::size_t>(change.Fuse);
        if (!values[fuse])
            values[fuse] = chipFuses[fuse];
    }
    for (std::size_t fuse = 0; fuse < values.size(); ++fuse)
        if (values[fuse])
            values[fuse] = ApplyFuseBitChanges(*values[fuse], static_cast<int>(fuse), job.FuseBitChanges);
    return values;
}

std::vector<std::optional<std::uint8_t>> JobFuseWrites(const ProductionJob& job,
                                                       const std::array<std::uint8_t, 3>& chipFuses)
{
    if (job.Updi())
        return job.NamedFuseValues;
    const std::array<std::optional<std::uint8_t>, 3> values = JobFuseValues(job, chipFuses);
    return {values.begin(), values.end()};
}

bool JobWritesFuses(const ProductionJob& job)
{
    const auto given = [](const std::optional<std::uint8_t>& value) { return value.has_value(); };
    return std::any_of(job.FuseValues.begin(), job.FuseValues.end(), given) || !job.FuseBitChanges.empty() ||
           std::any_of(job.NamedFuseValues.begin(), job.NamedFuseValues.end(), given);
}

std::string KnownDeviceNames(const ProductionJob& job, std::uint32_t signature)
{
    std::string names;
    for (const auto& [known, name] : job.KnownDevices)
        if (known == signature)
            names += (names.empty() ? "" : ", ") + name;
    return names;
}

bool JobLeavesChipsReadLocked(const ProductionJob& job)
{
    return job.LockLevel && (*job.LockLevel == 2 || (job.Updi() && *job.LockLevel > 0));
}
