#pragma once
// The AVR serial programming instructions over the bit-banged line: programming mode with
// retries, signature, erase, waits, lock bits, single code and EEPROM bytes, fuses.
// Each works in the host's session: instruction codes come from its device record, the line is
// its line, waits go through its clock. Where the classic sequence and fast transfers differ,
// the session's TransferPolicy decides (chosen as programming mode is entered, from the host).
// After a line failure (the session's line Failed()) an operation stops and returns its failure
// value.
#include <cstdint>

#include "link/InstructionQueue.h"
#include "link/Outcome.h"
#include "link/ProgrammerHost.h"

// False without touching anything while the host has a stop request. Each of up to
// host.ProgrammingModeAttempts() attempts opens the port with SCK and MOSI low and reset asserted, gives RESET a positive pulse
// and waits 20 ms before SendProgramEnable.
bool EnterProgramming(ProgrammerHost& host);
void LeaveProgramming(ProgrammerHost& host);
// Sends Programming Enable until the chip echoes it, resyncing the chip before every retry (a
// RESET pulse and 20 ms, or an SCK pulse where the device says ResyncBySck), for at most 2 s of
// monotonic time and no longer than the host's stop request allows.
bool SendProgramEnable(ProgrammerHost& host);
// Why a routine of host's session failed, as far as the link can tell: the outcome of
// host.LastLinkDiagnosis when programming mode could not be entered, LineFailed when the line
// failed since it was last opened; otherwise otherwise, the routine's own reason.
Outcome LinkFailure(const ProgrammerHost& host, Outcome otherwise);
// Why the last EnterProgramming returned false: Stopped when the host has a stop request (the
// attempts were not made, or cut short), else the line's diagnosis.
Outcome EnterFailure(const ProgrammerHost& host);

bool CheckSignature(ProgrammerHost& host, std::int32_t expected);
// EraseChipOutcome() == Outcome::Done.
bool EraseChip(ProgrammerHost& host);
// The chip erase: Done; NotSupported when the device has no erase instruction (nothing is
// sent); EnterFailure; LineFailed; ChipBusyTooLong when the chip still answered busy at the
// bound of the wait.
Outcome EraseChipOutcome(ProgrammerHost& host);
// kind 0 after a code or lock-bit write, 1 after an EEPROM write, 2 after a chip erase;
// address and value -1 for none. False when the line failed, or (fast transfers) when the chip
// still answered busy at the bound; the classic waits take a busy chip as done.
bool WaitReady(ProgrammerHost& host, int kind, int address, int value);
// WriteLockBitsOutcome() == Outcome::Done.
bool WriteLockBits(ProgrammerHost& host, int level);
// The lock bits of a protect level (0..2) written: Done; NotSupported when the device has no
// lock instruction or the level is none of those (nothing is sent); otherwise as
// EraseChipOutcome.
Outcome WriteLockBitsOutcome(ProgrammerHost& host, int level);
std::uint8_t ReadCodeByte(ProgrammerHost& host, int address);
std::uint8_t ReadDataByte(ProgrammerHost& host, int address);
void WriteCodeByte(ProgrammerHost& host, int address, std::uint8_t data);
void WriteDataByte(ProgrammerHost& host, int address, std::uint8_t data);
// 0xFF on failure.
std::uint8_t ReadFuse(ProgrammerHost& host, int fuse);
bool WriteFuse(ProgrammerHost& host, std::uint8_t value, int fuse);
// The byte WriteFuse sends for value: the guard of the session's chip applied (device/FuseGuard.h).
std::uint8_t FuseValueWritten(const ProgrammingSession& session, std::uint8_t value, int fuse);

// ReadCodeByte and ReadDataByte without waiting for the answer, which comes with the next
// TakeAnswers; false (nothing sent) when the device has no such read instruction.
bool QueueReadCodeByte(ProgrammerHost& host, int address);
bool QueueReadDataByte(ProgrammerHost& host, int address);
// On parts above 128 KiB, gives the chip the 64 Ki-word bank of wordAddress when it does not
// hold it from earlier in this programming session.
void SelectCodeBank(ProgrammingSession& session, int wordAddress);

// Sends four bytes and returns the byte received during the fourth.
std::uint8_t SendInstruction(ProgrammingSession& session, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                             std::uint8_t b3);
// Sends four bytes whose answer is not used (writes, loads, erase, addresses).
void SendInstructionNoAnswer(ProgrammingSession& session, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                             std::uint8_t b3);
