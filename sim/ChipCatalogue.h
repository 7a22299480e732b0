#pragma once
// The chips the virtual target can be, with facts from the datasheets compiled in. Independent
// of Device.ini on purpose: a wrong Device.ini entry then fails against the simulated chip.
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceParams.h"
#include "sim/ChipDescription.h"

// Every catalogue chip (a table generated from the device reference facts).
const std::vector<ChipDescription>& CatalogueChips();

// The catalogue chip of that name, compared without regard to case, with the fuse bits it has.
std::optional<ChipDescription> FindCatalogueChip(const std::string& name);
// The bits each fuse byte of the chip has, from the fuse data built into the program; all eight
// of a fuse it does not know.
std::array<std::uint8_t, 3> FuseBitsPresentOf(const ChipDescription& chip);

// A chip for a device the catalogue lacks, built from its Device.ini record: sizes, pages,
// signature, polling, instruction codes and write delays as the record gives them. Negative
// sizes count as 0 and sizes are capped at MaxModelledMemory, so a wild record cannot exhaust
// memory. Such a chip has three standard fuses (factory value 0xFF).
ChipDescription ChipFromDeviceParams(const std::string& name, const TDeviceParams& params);

inline constexpr std::uint32_t MaxModelledMemory = 16u * 1024u * 1024u;
