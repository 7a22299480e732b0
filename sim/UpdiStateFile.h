#pragma once
// The text file that keeps one simulated UPDI chip (sim/UpdiVirtualChip.h) in a socket of a
// production run, as sim/SimStateFile.h keeps a chip of the serial programming instructions:
//
//   Pelorix simulated UPDI chip 1
//   chip ATtiny1614
//   fuses 00 00 7E FF 00 F6 07 00 00 FF FF FF FF FF FF FF   (the fuse block: 16 bytes from its base)
//   lock C5                                                 (the lock byte, or the lock key's 4 bytes)
//   flash 000000 0C945C000C946E00...   (hex offset in the memory, then up to 32 bytes in hex)
//   eeprom 000000 41
//   userrow 000000 39300000
//   end
//
// Memory lines list only the 32-byte blocks that are not all 0xFF; "end" closes the file, so a
// truncated file is refused rather than half loaded. The chip is a part the virtual chip knows
// (sim/UpdiChipFacts.h); its signature row is the part's own. A file of the other form (a classic
// chip, or "chip none") is no UPDI chip: the socket is then empty for a UPDI programmer.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimStateFile.h"

class Clock;
class UpdiVirtualChip;

struct UpdiSimState {
    std::string ChipName;
    std::array<std::uint8_t, 16> Fuses{};
    std::vector<std::uint8_t> Lock;
    std::vector<SimMemoryBlock> Flash;
    std::vector<SimMemoryBlock> Eeprom;
    std::vector<SimMemoryBlock> UserRow;
};

std::string FormatUpdiSimState(const UpdiSimState& state);
// Nothing on malformed or truncated input, or for the other form.
std::optional<UpdiSimState> ParseUpdiSimState(const std::string& text);

// What a chip holds now.
UpdiSimState UpdiSimStateOf(UpdiVirtualChip& chip);
// The chip a state describes, on clock (locked where its lock says so); nothing for a part the
// virtual chip does not know, or a state that does not fit the part (a memory line beyond its
// memory, a lock of another size).
std::unique_ptr<UpdiVirtualChip> UpdiChipOfState(const UpdiSimState& state, Clock& clock);

// The state file text of a new chip of that part (erased, factory fuses, unlocked); nothing for
// a part the virtual chip does not know.
std::optional<std::string> NewUpdiChipStateText(const std::string& partName);
