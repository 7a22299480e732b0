#pragma once
// The bytes of STK500 version 1 that the ISP sketch answers: each command ends in CrcEop, and
// each answer starts with InSync and ends with Ok (or Failed) when the command was taken in step.
#include <cstdint>

namespace stk500 {

inline constexpr std::uint8_t Ok = 0x10;
inline constexpr std::uint8_t Failed = 0x11;
inline constexpr std::uint8_t InSync = 0x14;
inline constexpr std::uint8_t NoSync = 0x15;
inline constexpr std::uint8_t CrcEop = 0x20;

inline constexpr std::uint8_t GetSync = 0x30;        // '0'
inline constexpr std::uint8_t GetParameter = 0x41;   // 'A', the parameter
inline constexpr std::uint8_t SetDevice = 0x42;      // 'B', 20 bytes
inline constexpr std::uint8_t SetDeviceExt = 0x45;   // 'E', its length (5) and 4 bytes
inline constexpr std::uint8_t EnterProgMode = 0x50;  // 'P'
inline constexpr std::uint8_t LeaveProgMode = 0x51;  // 'Q'
inline constexpr std::uint8_t LoadAddress = 0x55;    // 'U', a word address, low byte first
inline constexpr std::uint8_t Universal = 0x56;      // 'V', four instruction bytes
inline constexpr std::uint8_t ProgPage = 0x64;       // 'd', length (high, low), memory, data
inline constexpr std::uint8_t ReadPage = 0x74;       // 't', length (high, low), memory

inline constexpr std::uint8_t FlashMemory = 'F';
inline constexpr std::uint8_t EepromMemory = 'E';

// GET_PARAMETER's parameters.
inline constexpr std::uint8_t HardwareVersion = 0x80;
inline constexpr std::uint8_t SoftwareMajor = 0x81;
inline constexpr std::uint8_t SoftwareMinor = 0x82;

}  // namespace stk500
