#pragma once
// The classic device file, Device.ini, read whole for the device catalogue: a record for each
// section (the first of a name, in file order), made as selecting it always made it, with the
// fuse layout chosen for it and, where the program cannot use it, its refusal.
#include <filesystem>
#include <string>
#include <vector>

#include "device/DeviceCatalogue.h"
#include "device/FuseBitsTable.h"
#include "platform/IniFile.h"

// A file that cannot be read (a missing one too) gives no devices and that problem; each
// section whose record is refused and each line no read sees is a problem too (the catalogue
// tells them for a file added on top, not for the base).
DeviceSource ReadIspDeviceFile(const std::filesystem::path& file, const FuseBitsFile& fuseBits);

// The same for a file read already; file names it in the records and the problems.
DeviceSource ReadIspDeviceIni(const IniFile& deviceIni, const std::filesystem::path& file,
                              const FuseBitsFile& fuseBits);

// A catalogue of the sections of deviceIni named in sections, in that order (names compared
// without regard to case; one the file lacks is left out), with the built-in fuse bits: for
// the callers that name the sections they look among.
DeviceCatalogue IspCatalogueOfSections(const IniFile& deviceIni, const std::vector<std::string>& sections);
