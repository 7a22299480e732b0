#pragma once
// The text file that keeps one simulated chip between runs of the program:
//
//   Pelorix simulated chip 1
//   chip ATmega328P
//   param CodeMemory 32768        (only for a chip modelled on a Device.ini record: its fields)
//   fuses 62 D9 FF
//   lock FF
//   flash 000100 0C945C000C946E00...   (hex address, then up to 32 bytes in hex)
//   eeprom 000000 41
//   end
//
// Memory lines list only the 32-byte blocks that are not all 0xFF. "end" closes the file, so a
// truncated file is refused rather than half loaded.
//
// "chip none" keeps an empty socket: nothing answers on the line. Such a file needs no other
// line than "end".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceParams.h"

// The chip name of an empty socket.
inline constexpr const char* NoChipName = "none";

struct SimMemoryBlock {
    std::uint32_t Address = 0;
    std::vector<std::uint8_t> Bytes;
};

struct SimState {
    std::string ChipName;
    std::optional<TDeviceParams> Params;  // set for a chip modelled on a Device.ini record
    std::array<std::uint8_t, 3> Fuses{0xFF, 0xFF, 0xFF};
    std::uint8_t Lock = 0xFF;
    std::vector<SimMemoryBlock> Flash;
    std::vector<SimMemoryBlock> Eeprom;
};

// The blocks of a memory that hold anything but 0xFF.
std::vector<SimMemoryBlock> ProgrammedBlocks(const std::vector<std::uint8_t>& memory);
// Copies blocks into memory; false (memory unchanged) when a block lies outside it.
bool ApplyBlocks(const std::vector<SimMemoryBlock>& blocks, std::vector<std::uint8_t>& memory);

// The lines of a memory's blocks as a state file writes them ("flash 000100 0C94..."), and one
// such line's address and bytes read back from what follows its keyword (false when malformed),
// for the state files of other chips (sim/UpdiStateFile.h).
std::string SimMemoryLines(const char* keyword, const std::vector<SimMemoryBlock>& blocks);
bool ParseSimMemoryLine(const std::string& afterKeyword, SimMemoryBlock& block);

// Whether a chip of that name can be kept: ParseSimState gives the name back as it was. Not an
// empty name, nor one that begins or ends with a blank or holds a line break.
bool IsKeepableChipName(const std::string& name);

// The text of state; state.ChipName must be keepable.
std::string FormatSimState(const SimState& state);
// Nothing on malformed or truncated input. Memory bounds are the chip's business (ApplyBlocks).
std::optional<SimState> ParseSimState(const std::string& text);
