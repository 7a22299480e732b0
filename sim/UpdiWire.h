#pragma once
// The UPDI protocol as the virtual chip hears it: the frame, the instruction set, the
// control/status registers and the keys, written from the data sheets' UPDI chapters apart from
// the programmer's own copy, so that a wrong constant on either side fails against the other.
#include <array>
#include <cstdint>

namespace updisim {

// Every frame: a start bit, 8 data bits, even parity, 2 stop bits.
inline constexpr int BitsPerFrame = 12;

inline constexpr std::uint8_t Synch = 0x55;
inline constexpr std::uint8_t Ack = 0x40;  // the response signature

// Instructions: the opcode in bits 7..5.
inline constexpr std::uint8_t Lds = 0x00;     // load direct: address size in bits 3..2, data size in 1..0
inline constexpr std::uint8_t Ld = 0x20;      // load through the pointer: pointer mode in bits 3..2
inline constexpr std::uint8_t Sts = 0x40;     // store direct
inline constexpr std::uint8_t St = 0x60;      // store through the pointer
inline constexpr std::uint8_t Ldcs = 0x80;    // load a control/status register: its address in bits 3..0
inline constexpr std::uint8_t Repeat = 0xA0;  // repeat the next LD/ST: a count byte (repeats - 1) follows
inline constexpr std::uint8_t Stcs = 0xC0;    // store a control/status register
inline constexpr std::uint8_t Key = 0xE0;     // a key (bit 2 clear) or the System Information Block (bit 2 set)

inline constexpr std::uint8_t OpcodeMask = 0xE0;

// Sizes: address (LDS/STS bits 3..2) and data (bits 1..0).
inline constexpr std::uint8_t Address16 = 0x04;
inline constexpr std::uint8_t Address24 = 0x08;
inline constexpr std::uint8_t Data8 = 0x00;
inline constexpr std::uint8_t Data16 = 0x01;
inline constexpr std::uint8_t Data24 = 0x02;  // pointer stores on 24-bit parts

// Pointer modes (LD/ST bits 3..2).
inline constexpr std::uint8_t PointerIndirect = 0x00;   // *(ptr)
inline constexpr std::uint8_t PointerIncrement = 0x04;  // *(ptr++)
inline constexpr std::uint8_t PointerRegister = 0x08;   // ptr itself

// KEY: bit 2 selects the SIB; bits 1..0 the size (0: 64 bits, 1: 128 bits, 2: 256 bits).
inline constexpr std::uint8_t KeySib = 0x04;
inline constexpr std::uint8_t KeySize64 = 0x00;
inline constexpr std::uint8_t SibSize128 = 0x01;  // 16 bytes: family, NVM and debug versions
inline constexpr int SibBytes = 16;

// The control/status space.
inline constexpr std::uint8_t StatusA = 0x00;       // UPDIREV in bits 7..4
inline constexpr std::uint8_t StatusB = 0x01;       // PESIG: the last error
inline constexpr std::uint8_t CtrlA = 0x02;         // IBDLY 7, PARD 5, DTD 4, RSD 3, GTVAL 2..0
inline constexpr std::uint8_t CtrlB = 0x03;         // NACKDIS 4, CCDETDIS 3, UPDIDIS 2
inline constexpr std::uint8_t AsiKeyStatus = 0x07;  // UROWWRITE 5, NVMPROG 4, CHIPERASE 3
inline constexpr std::uint8_t AsiResetReq = 0x08;   // the reset request signature holds the chip in reset
inline constexpr std::uint8_t AsiCtrlA = 0x09;      // UPDICLKSEL in bits 1..0
inline constexpr std::uint8_t AsiSysCtrlA = 0x0A;   // UROWWRITE_FINAL 1, CLKREQ 0
inline constexpr std::uint8_t AsiSysStatus = 0x0B;  // RSTSYS 5, INSLEEP 4, NVMPROG 3, UROWPROG 2, LOCKSTATUS 0

inline constexpr std::uint8_t CtrlAResponseSignatureOff = 0x08;  // RSD
inline constexpr std::uint8_t CtrlAGuardMask = 0x07;             // GTVAL
// GTVAL 6: the UPDI waits 2 idle bits before it answers (0, the default, is 128).
inline constexpr std::uint8_t GuardTime2Bits = 0x06;
inline constexpr std::uint8_t CtrlBCollisionDetectionOff = 0x08;  // CCDETDIS
inline constexpr std::uint8_t CtrlBUpdiDisable = 0x04;            // UPDIDIS

inline constexpr std::uint8_t KeyStatusUserRowWrite = 0x20;
inline constexpr std::uint8_t KeyStatusNvmProg = 0x10;
inline constexpr std::uint8_t KeyStatusChipErase = 0x08;

inline constexpr std::uint8_t SysStatusResetActive = 0x20;
inline constexpr std::uint8_t SysStatusNvmProg = 0x08;
inline constexpr std::uint8_t SysStatusUserRowProg = 0x04;
inline constexpr std::uint8_t SysStatusLocked = 0x01;

inline constexpr std::uint8_t ResetRequestSignature = 0x59;

// UPDICLKSEL: the UPDI clock, and the highest baud rate the data sheets recommend at each.
inline constexpr std::uint8_t Clock16MHz = 0x01;
inline constexpr std::uint8_t Clock8MHz = 0x02;
inline constexpr std::uint8_t Clock4MHz = 0x03;  // the default after reset, enable and every break
inline constexpr int MaxBaudAt4MHz = 225000;
inline constexpr int MaxBaudAt8MHz = 450000;
inline constexpr int MaxBaudAt16MHz = 900000;
inline constexpr int MaxBaudOf(std::uint8_t clockSelect)
{
    return clockSelect == Clock16MHz ? MaxBaudAt16MHz : clockSelect == Clock8MHz ? MaxBaudAt8MHz : MaxBaudAt4MHz;
}

// A break as the data sheets recommend it at the default 4 MHz UPDI clock: 24.6 ms low.
inline constexpr int BreakMicros = 24600;

// The keys, in the order they are sent (the data sheets write them last byte first).
using KeyBytes = std::array<std::uint8_t, 8>;
inline constexpr KeyBytes NvmProgKey{0x20, 0x67, 0x6F, 0x72, 0x50, 0x4D, 0x56, 0x4E};    // "NVMProg "
inline constexpr KeyBytes ChipEraseKey{0x65, 0x73, 0x61, 0x72, 0x45, 0x4D, 0x56, 0x4E};  // "NVMErase"
inline constexpr KeyBytes UserRowKey{0x65, 0x74, 0x26, 0x73, 0x55, 0x4D, 0x56, 0x4E};    // "NVMUs&te"

}  // namespace updisim
