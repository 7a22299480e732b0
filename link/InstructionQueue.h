#pragma once
// Four-byte instructions on their way to the chip, shifted with the bit strategy of the session's
// transfer policy. A caller names the bits of the answer it uses, and the answer arrives when
// taken. The classic strategy reads CTS at every bit, so its answers are there at once; the
// fast one asks for samples of the used bits only and queues them on the line, so that a
// batching line can send a chunk of instructions in one transfer and deliver the answers
// together.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "isp/InstructionBytes.h"

class ProgrammingSession;

// What a session's queue holds between instructions.
struct InstructionQueue {
    // Answers of the classic strategy, complete when kept.
    std::vector<std::uint32_t> ReadyAnswers;
    // The answer bits of each fast instruction whose samples are still on their way, in order.
    std::vector<std::uint32_t> PendingAnswerBits;
    std::vector<bool> Samples;
    // Where the fast strategy left MOSI: SCK is low between instructions, and the last falling
    // edge already set MOSI to what the next instruction most likely starts with.
    std::optional<bool> Mosi;
    // Scratch for TakeAnswer.
    std::vector<std::uint32_t> Taken;
    // Instructions sent in this session, for benchmarks.
    std::uint64_t Sent = 0;
};

// Sends an instruction (nothing once the line has failed). With answerBits other than NoAnswer
// its answer is kept for TakeAnswers: the bits asked for as received, every other bit 0.
void QueueInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits);
// Moves the answers kept since the last call into answers, in the order asked. False, with
// answers empty, after a line failure.
bool TakeAnswers(ProgrammingSession& session, std::vector<std::uint32_t>& answers);
// The one answer kept since the last take (0 after a line failure, or when there is not
// exactly one).
std::uint32_t TakeAnswer(ProgrammingSession& session);
// One instruction and its answer at once (0 after a line failure); only while no other answer
// is waiting to be taken.
std::uint32_t ExchangeInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits);

// To be called when MOSI and SCK have just been set low outside the queue (the link opened, a
// resync of the chip): what was kept from before is dropped, and the fast strategy knows where
// MOSI stands.
void LinkOpenedWithLinesLow(ProgrammingSession& session);

// Instructions the session has sent, for benchmarks.
std::uint64_t InstructionsSent(const ProgrammingSession& session);
