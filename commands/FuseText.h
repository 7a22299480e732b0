#pragma once
// The fuse panel's edit boxes hold a fuse value as hexadecimal text. The dialog, the Program
// command and the command-line front end read that text the same way, and refuse the same way
// a text that holds no number: writing a guessed value into a fuse can lock a chip out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DeviceRecord;

// The message shown when a box's text does not begin with a hexadecimal number (English text
// of section "Default", translated where it is shown).
inline constexpr const char* FuseTextRefusal = "The fuse value is not a hexadecimal number.";
// The same refusal for a box of the fuse panel, named: the Program command meets it among three.
inline constexpr const char* LowFuseBoxRefusalMessage = "The low fuse box does not hold a hexadecimal number.";
inline constexpr const char* HighFuseBoxRefusalMessage = "The high fuse box does not hold a hexadecimal number.";
inline constexpr const char* ExtendedFuseBoxRefusalMessage =
    "The extended fuse box does not hold a hexadecimal number.";
// The refusal that names box fuse (0 low, 1 high, 2 extended); FuseTextRefusal for any other.
const char* FuseBoxRefusal(int fuse);
// A fuse read or write that did not happen (no programming mode, a failed line).
inline constexpr const char* FuseReadErrorMessage = "Fuse Read Error";
inline constexpr const char* FuseWriteErrorMessage = "Fuse Write Error";
// A device whose fuses have no serial instruction (the classic AT90S parts): said before
// anything is sent.
inline constexpr const char* FusesNotWritableMessage = "This device's fuses cannot be written";
inline constexpr const char* FusesNotReadableMessage = "This device's fuses cannot be read";
// A device whose fuse read answers outside the fourth byte, on a programmer whose one
// instruction command answers that byte only (an Arduino as ISP): said before anything is sent.
inline constexpr const char* FusesNotReadableHereMessage =
    "This device's fuses cannot be read: not supported with this programmer";
// Added to a fuse write failure where the chip's fuse bits are not known: the byte was
// compared whole, and a bit the chip does not have reads 1 whatever was written.
inline constexpr const char* UnusedFuseBitsNote = "bits that the chip does not have may read 1";

// The fuses by their short names, by WriteFuse's number: "low=E2", "fuse write high". The command
// line takes them so, and the outcomes that name fuses written use them too.
inline constexpr const char* FuseKeys[3] = {"low", "high", "ext"};

// Whether a device's fuses go by the names its record gives them (a UPDI part: WDTCFG, SYSCFG0,
// ...) rather than as the classic low, high and extended fuses. record: nullptr for none.
bool FusesGoByName(const DeviceRecord* record);
// How many places the device's fuses take, by index: the record's list where the fuses go by
// name, else the classic three (whichever of them the chip has).
int FusePlaceCount(const DeviceRecord* record);
// The key of the fuse at that place, as the command line takes it and the outcomes name it:
// FuseKeys for the classic fuses, the record's name in lower case ("osccfg") for the others;
// empty for a place the device has not.
std::string FuseKeyOf(const DeviceRecord* record, int fuse);
// The places of a program file's fuse bytes (an ELF program's .fuse section), byte by byte: the
// classic parts' low, high, extended; a part whose fuses go by name has its fuse block there from
// its first fuse's address on, -1 for a reserved byte that no fuse has (it is not written).
// Nothing when the file holds more bytes than the device has fuses.
std::optional<std::vector<int>> FuseFilePlaces(const DeviceRecord* record, std::size_t bytes);
// The place of the fuse a key names: "low", "high" and "ext" for the classic fuses; the record's
// names and aliases, without regard to case, for fuses that go by name. Nothing for another key.
std::optional<int> FuseOfKey(const DeviceRecord* record, std::string_view key);

// The byte a fuse box's text asks for: the low 8 bits of the hexadecimal number the text
// begins with (blanks, sign, "0x" prefix, trailing rest ignored, negative numbers in two's
// complement), as users type fuse values; nothing when no number can be read.
std::optional<std::uint8_t> ParseFuseText(std::string_view text);
