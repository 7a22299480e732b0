#pragma once
// The devices the program knows, from every device file it reads at start: the one place a
// device is looked up, by name or by signature. Each file is read by a loader of its kind (the
// classic Device.ini: device/IspDeviceFile.h) into a DeviceSource, its records in file order
// with the problems met; the catalogue puts the sources together:
// - the device file (the shipped Device.ini, or a file given in its place) is the base, listed
//   as it stands: a section whose record cannot be used is listed with its refusal, which is
//   told when it is chosen, as the device list always did;
// - each file added on top (the system's, then the user's) adds its devices after the others,
//   and a device whose name is already there (without regard to case) replaces it whole, in its
//   place. A device of such a file that cannot be used is left out and told as a problem, so
//   that a mistake in a user's file never takes a device away.
// A record without a classic record (a UPDI part) is looked up like any other.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device/DeviceFileProblem.h"
#include "device/DeviceRecord.h"
#include "device/FuseBitsTable.h"
#include "device/FuseLayout.h"

// One device as the catalogue holds it.
struct CatalogueDevice {
    DeviceRecord Record;
    // Why the program cannot use the device (an English message), or nothing when it can.
    std::optional<std::string> Refusal;
    // The classic parts: the chip whose fuse bits by name the record's fuses carry (FuseLayout's
    // Chip), or nothing where no fuse data knows the chip; and what to tell about the choice of
    // fuse data (a damaged entry, a FuseBits.ini that cannot be read), told when the device is
    // selected.
    std::optional<std::string> FuseBitsChip;
    FuseLayoutNotice FuseBitsNotice;

    // The fuse layout the record's fuses carry, as the fuse panel and the guard of a classic
    // part take it; nothing where it is not known.
    std::optional<FuseLayout> FuseBits() const;
    // The layout and the notice, as SelectFuseLayout takes them.
    FuseLayoutChoice FuseBitsChoice() const;
};

// What one loader read from one file.
struct DeviceSource {
    std::filesystem::path File;
    std::vector<CatalogueDevice> Devices;  // in file order, each name once
    std::vector<DeviceFileProblem> Problems;
};

class DeviceCatalogue {
public:
    // A base file: the device file the others add to (another shipped file of devices, such as
    // one of UPDI parts, is a base too). A device whose name is already there replaces it.
    void AddBase(DeviceSource source);
    // A file added on top of those before it.
    void AddOnTop(DeviceSource source);

    // Every device in list order: the base file's order, a replaced device in its place, added
    // devices after them.
    const std::vector<CatalogueDevice>& Devices() const { return List; }
    bool Empty() const { return List.empty(); }
    // The device of that name, compared without regard to (ASCII) case, as section names are.
    const CatalogueDevice* Find(std::string_view name) const;
    // The devices the program can use (no refusal) whose signature is that one (byte n the
    // signature byte at address n), in list order.
    std::vector<const CatalogueDevice*> WithSignature(std::uint32_t signature) const;
    // Their names.
    std::vector<std::string> NamesWithSignature(std::uint32_t signature) const;
    // The first device in list order that the program can use and that is programmed through
    // that interface; nothing where there is none.
    const CatalogueDevice* FirstOf(ProgrammingInterface interface) const;

    // The files read, in the order read.
    const std::vector<std::filesystem::path>& Files() const { return FilesRead; }
    // The first base file; empty when there is none.
    std::filesystem::path BaseFile() const;
    // What was wrong, in the order met: for the base, only that it could not be read (a missing
    // base too, which a front end may take as an empty list); for a file on top, that it could
    // not be read (a missing one is no problem: most users have none), the lines no read sees,
    // and the devices left out.
    const std::vector<DeviceFileProblem>& Problems() const { return Told; }
    // The first base file's problem when it could not be read, or nullptr.
    const DeviceFileProblem* BaseFileProblem() const;

    // The fuse data the devices' fuse bits were chosen from, kept for a record that is not in
    // the catalogue (the built-in record a detection starts from).
    void KeepFuseBits(FuseBitsFile fuseBits) { FuseData = std::move(fuseBits); }
    FuseLayoutChoice FuseBitsFor(const std::string& deviceName, std::int32_t signature) const
    {
        return FuseData.Choose(deviceName, signature);
    }

private:
    void Put(CatalogueDevice device);

    std::vector<CatalogueDevice> List;
    std::unordered_map<std::string, std::size_t> ByName;  // folded name -> index in List
    std::vector<std::filesystem::path> FilesRead;
    std::vector<DeviceFileProblem> Told;
    std::filesystem::path Base;
    bool HasBase = false;
    FuseBitsFile FuseData;
};

// What the front ends say of a device without a classic record (a UPDI part), which they cannot
// program yet through the serial programming instructions they drive.
inline constexpr const char* DeviceWithoutIspMessage =
    "This device is not programmed with the serial programming instructions";
