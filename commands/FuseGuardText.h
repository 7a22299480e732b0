#pragma once
// The words for a fuse byte that the guard of fuse writes sends otherwise than typed: one line
// per bit it keeps, naming the bit and why. The fuse question before Program writes the fuses
// and the bits window of the fuse panel show them, so that a D9 where DE was typed is no riddle.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/ProgrammerHost.h"
#include "device/FuseGuardRule.h"

struct FuseLayout;

// Translated lines for the bits of value that the guard rules change in fuse (its place in the
// device's list of fuses), bit 7 first, each reason once (the UPDI pin's setting spans two
// bits); none when the rules send value as given.
std::vector<std::string> FuseGuardNotes(ProgrammerHost& host, const std::vector<FuseGuardRule>& rules,
                                        std::uint8_t value, int fuse);
// The same for a classic part by its fuse layout (fuse: 0 low, 1 high, 2 extended), nullptr when
// it is not known (the classic forcing of the high fuse).
std::vector<std::string> FuseGuardNotes(ProgrammerHost& host, const FuseLayout* layout, std::uint8_t value, int fuse);

// The same for the guard of the host's session (SessionGuardRules), as the Program command's
// fuse step and the command line write it.
std::vector<std::string> SelectedFuseGuardNotes(ProgrammerHost& host, std::uint8_t value, int fuse);
