#pragma once
// The AVR serial programming instructions over the bit-banged line: programming mode with
// retries, signature, erase, waits, lock bits, single code and EEPROM bytes, fuses.
// Instruction codes come from DeviceParams. Waits go through ProgramClock().
// After a line failure (SerialLine.Failed()) an operation stops and returns its failure value.
#include <cstdint>

#include "link/ProgrammerHost.h"

bool EnterProgramming(ProgrammerHost& host);
void LeaveProgramming(ProgrammerHost& host);
bool SendProgramEnable(ProgrammerHost& host);
bool CheckSignature(ProgrammerHost& host, std::int32_t expected);
bool EraseChip(ProgrammerHost& host);
// kind 0 after a code or lock-bit write, 1 after an EEPROM write, 2 after a chip erase;
// address and value -1 for none.
void WaitReady(ProgrammerHost& host, int kind, int address, int value);
bool WriteLockBits(ProgrammerHost& host, int level);
std::uint8_t ReadCodeByte(ProgrammerHost& host, int address);
std::uint8_t ReadDataByte(ProgrammerHost& host, int address);
void WriteCodeByte(ProgrammerHost& host, int address, std::uint8_t data);
void WriteDataByte(ProgrammerHost& host, int address, std::uint8_t data);
// 0xFF on failure.
std::uint8_t ReadFuse(ProgrammerHost& host, int fuse);
bool WriteFuse(ProgrammerHost& host, std::uint8_t value, int fuse);
// The byte WriteFuse sends for value: the high fuse's safety bits forced, the others as given.
std::uint8_t FuseValueWritten(std::uint8_t value, int fuse);

// Sends four bytes and returns the byte received during the fourth.
std::uint8_t SendInstruction(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
// Instructions sent since start, for benchmarks.
std::uint64_t InstructionsSent();
