#pragma once
// The words for a fuse byte that the guard of fuse writes sends otherwise than typed: one line
// per bit it keeps, naming the bit and why. The fuse question before Program writes the fuses
// and the bits window of the fuse panel show them, so that a D9 where DE was typed is no riddle.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/ProgrammerHost.h"

struct FuseLayout;

// Translated lines for the bits of value that the guard changes in fuse (0 low, 1 high,
// 2 extended), bit 7 first; none when it sends value as given. layout: the chip's fuse layout,
// nullptr when it is not known (the classic forcing of the high fuse).
std::vector<std::string> FuseGuardNotes(ProgrammerHost& host, const FuseLayout* layout, std::uint8_t value, int fuse);

// The same for the layout of the host's session, as the Program command's fuse step writes it.
std::vector<std::string> SelectedFuseGuardNotes(ProgrammerHost& host, std::uint8_t value, int fuse);
