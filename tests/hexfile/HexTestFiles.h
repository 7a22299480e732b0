#pragma once
// Records and images the Intel HEX tests build their files from.
#include <cstdint>
#include <string>
#include <vector>

// One data (or other) record with a correct checksum, as upper-case text without line end.
std::string MakeRecord(unsigned address, unsigned type, const std::vector<std::uint8_t>& data);

// Pseudo-random bytes with some erased 16-byte blocks and runs, the same every time.
std::vector<std::uint8_t> PatternImage(std::size_t length);
