#pragma once
// FuseBits.ini read once and its sections indexed by signature, so that every device of a device
// file finds its fuse layout without a pass over the file each; and the choice between the file
// beside the program and the copy built into it.
//
// The fuse data is FuseBits.ini where it is there and readable, and the copy built into the
// program otherwise, or for a chip whose entry in the file is damaged or missing: the guard
// never goes without a chip's layout that the program was built knowing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device/FuseLayout.h"
#include "platform/IniFile.h"

class FuseBitsTable {
public:
    FuseBitsTable() = default;  // knows no chip
    explicit FuseBitsTable(const IniFile& fuseBits);

    // The copy built into the program, read once in a run.
    static const FuseBitsTable& BuiltIn();

    // The layout of a device by its name and signature, as FindFuseLayout chooses it.
    FuseLayoutLookup Find(const std::string& deviceName, std::int32_t signature) const;

private:
    std::vector<IniSection> Sections;
    // The sections of each signature, in file order, with the chip each names.
    std::unordered_map<std::uint32_t, std::vector<std::pair<std::size_t, std::string>>> BySignature;
};

// What the user is told about the fuse data: an English message to translate and the detail
// that follows it (a file and its problem, or "[section] key=value"); Message empty when there
// is nothing to tell.
struct FuseLayoutNotice {
    std::string Message;
    std::string Detail;
    explicit operator bool() const { return !Message.empty(); }
};

// The layout chosen for a device and what to tell about the choice.
struct FuseLayoutChoice {
    std::optional<FuseLayout> Layout;  // empty when neither the file nor the built-in copy knows the chip
    FuseLayoutNotice Notice;
};

// FuseBits.ini as a run reads it: once, or not at all where it cannot be read.
class FuseBitsFile {
public:
    // Only the copy built in: no file.
    FuseBitsFile() = default;
    // Reads file; a missing one is no problem (the built-in copy serves), one that is there but
    // cannot be read is told with every choice.
    static FuseBitsFile Read(const std::filesystem::path& file);

    // The layout of the device (its Device.ini name and signature): the file's entry, else the
    // built-in copy's. The notice names an entry of the file that cannot be used, or a file that
    // cannot be read.
    FuseLayoutChoice Choose(const std::string& deviceName, std::int32_t signature) const;

private:
    std::optional<FuseBitsTable> Table;
    FuseLayoutNotice Unreadable;
};

inline constexpr const char* FuseBitsUnreadableMessage =
    "FuseBits.ini cannot be read; the fuse bits built into the program are used.";
