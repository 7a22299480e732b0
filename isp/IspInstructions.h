#pragma once
// The AVR serial programming instructions of the ISP chip access: programming mode with
// retries, signature, erase, waits, lock bits, single code and EEPROM bytes, fuses. Each works
// in the host's session, through its ISP chip access (isp/IspChipAccess): instruction codes come
// from the session's device record, the instructions go through the access's channel, waits go
// through the session's clock. Where the classic sequence and fast transfers differ, the
// access's TransferPolicy decides (chosen as programming mode is entered, from the host).
// After a failure of the channel (an unplugged adapter) an operation stops and returns its
// failure value.
#include <cstdint>
#include <vector>

#include "chip/ChipFailure.h"
#include "chip/ChipHost.h"
#include "chip/Outcome.h"
#include "chip/SessionFuses.h"
#include "isp/InstructionBytes.h"

class ProgrammingSession;

// False without touching anything while the host has a stop request. Each of up to
// host.ProgrammingModeAttempts() attempts has the channel open the programmer and put the chip
// into programming mode (on a bit-bang line: SCK and MOSI low, reset asserted, a positive RESET
// pulse, 20 ms, then Programming Enable until the chip echoes it, for at most 2 s).
bool EnterProgramming(ChipHost& host);
void LeaveProgramming(ChipHost& host);
bool CheckSignature(ChipHost& host, std::int32_t expected);
// EraseChipOutcome() == Outcome::Done.
bool EraseChip(ChipHost& host);
// The chip erase: Done; NotSupported when the device has no erase instruction (nothing is
// sent); EnterFailure; LineFailed; ChipBusyTooLong when the chip still answered busy at the
// bound of the wait.
Outcome EraseChipOutcome(ChipHost& host);
// kind 0 after a code or lock-bit write, 1 after an EEPROM write, 2 after a chip erase;
// address and value -1 for none. False when the line failed, or (fast transfers) when the chip
// still answered busy at the bound; the classic waits take a busy chip as done.
bool WaitReady(ChipHost& host, int kind, int address, int value);
// WriteLockBitsOutcome() == Outcome::Done.
bool WriteLockBits(ChipHost& host, int level);
// The lock bits of a protect level (0..2) written: Done; NotSupported when the device has no
// lock instruction or the level is none of those (nothing is sent); otherwise as
// EraseChipOutcome.
Outcome WriteLockBitsOutcome(ChipHost& host, int level);
std::uint8_t ReadCodeByte(ChipHost& host, int address);
std::uint8_t ReadDataByte(ChipHost& host, int address);
void WriteCodeByte(ChipHost& host, int address, std::uint8_t data);
void WriteDataByte(ChipHost& host, int address, std::uint8_t data);
// 0xFF on failure.
std::uint8_t ReadFuse(ChipHost& host, int fuse);
bool WriteFuse(ChipHost& host, std::uint8_t value, int fuse);
// Whether the channel can return the answer of the fuse's read form (a programmer whose one
// instruction command answers only its fourth byte cannot read the classic AT90S forms).
bool ChannelCanReadFuse(const ProgrammingSession& session, int fuse);

// ReadCodeByte and ReadDataByte without waiting for the answer, which comes with the next
// TakeAnswers; false (nothing sent) when the device has no such read instruction.
bool QueueReadCodeByte(ChipHost& host, int address);
bool QueueReadDataByte(ChipHost& host, int address);
// On parts above 128 KiB, gives the chip the 64 Ki-word bank of wordAddress when it does not
// hold it from earlier in this programming session.
void SelectCodeBank(ProgrammingSession& session, int wordAddress);

// Sends four bytes and returns the byte received during the fourth.
std::uint8_t SendInstruction(ProgrammingSession& session, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                             std::uint8_t b3);
// Sends four bytes whose answer is not used (writes, loads, erase, addresses).
void SendInstructionNoAnswer(ProgrammingSession& session, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                             std::uint8_t b3);

// An instruction and its answer through the session's channel: the bits asked for as received
// (0 after a failure). QueueInstruction sends one whose answer comes with the next
// TakeAnswers; TakeAnswer takes the one answer kept since the last take (0 after a failure, or
// when there is not exactly one).
void QueueInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits);
bool TakeAnswers(ProgrammingSession& session, std::vector<std::uint32_t>& answers);
std::uint32_t TakeAnswer(ProgrammingSession& session);
std::uint32_t ExchangeInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits);

// Instructions the session's bit-bang line has sent, for benchmarks (0 on another programmer).
std::uint64_t InstructionsSent(const ProgrammingSession& session);
