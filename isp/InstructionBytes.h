#pragma once
// A 4-byte serial programming instruction, and the bits of its answer that a caller uses.
#include <array>
#include <cstdint>

using InstructionBytes = std::array<std::uint8_t, 4>;

// The bits of an answer that its caller uses: bit 31 is received while the first bit goes out,
// bit 0 while the last one does.
inline constexpr std::uint32_t NoAnswer = 0;
inline constexpr std::uint32_t ThirdByteAnswer = 0x0000FF00;   // the programming-enable echo
inline constexpr std::uint32_t FourthByteAnswer = 0x000000FF;  // the byte a read returns
inline constexpr std::uint32_t ReadyBitAnswer = 0x00000001;    // Poll RDY/BSY: 1 while busy
