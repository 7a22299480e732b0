#pragma once
// The fuse step of the Program command. A fuse is written only when the user typed its box in
// the fuse panel (a value a Read put there is the chip's own), and only after one Yes to a
// question that names every fuse and the byte that will be sent: a wrong low fuse can leave a
// chip that no longer answers.
#include <cstdint>
#include <vector>

#include "link/ProgrammerHost.h"

struct FuseWriteRequest {
    int Fuse;            // 0 low, 1 high, 2 extended
    std::uint8_t Value;  // as the box asks for it; WriteFuse may force bits of it
};

// Asks once, before anything is sent to the chip: the fuses to write, empty when no typed box
// holds a hexadecimal value or the user answers No.
std::vector<FuseWriteRequest> ConfirmedFuseWrites(ProgrammerHost& host);
// Writes them in order, each read back; false at the first that did not happen or that the chip
// did not take.
bool WriteConfirmedFuses(ProgrammerHost& host, const std::vector<FuseWriteRequest>& fuses);
