#include "link/InstructionQueue.h"

#include <bit>

#include "link/ProgrammingSession.h"
#include "link/SerialLine.h"
#include "link/TransferPolicy.h"

namespace {

std::uint32_t Word(const InstructionBytes& out) {
    return (std::uint32_t{out[0]} << 24) | (std::uint32_t{out[1]} << 16) | (std::uint32_t{out[2]} << 8) | out[3];
}

// The classic bit: MOSI, SCK up, CTS read, SCK down, through TransferByte.
void ShiftFourOperationsPerBit(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits) {
    InstructionQueue& queue = session.Queue;
    queue.Mosi.reset();
    std::uint32_t in = 0;
    for (std::uint8_t byte : out) {
        in = (in << 8) | TransferByte(session.Line, byte);
        if (session.Line.Failed()) return;
    }
    if (answerBits != NoAnswer) queue.ReadyAnswers.push_back(in & answerBits);
}

// The fast bit. The chip takes MOSI at the rising edge and shifts MISO out after the falling
// one (SPI mode 0), so MOSI must stand before SCK rises and MISO is sampled while SCK is high;
// changing MOSI together with the falling edge keeps both. The falling edge of the last bit
// sets MOSI to this instruction's first bit: runs of reads or loads start alike, and the next
// instruction then needs no extra operation.
void ShiftTwoOperationsPerBit(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits) {
    InstructionQueue& queue = session.Queue;
    TSerialLine& line = session.Line;
    const std::uint32_t word = Word(out);
    const bool first = (word >> 31) != 0;
    if (queue.Mosi != first) line.SetDtrRts(first, false);
    for (int bit = 31; bit >= 0; --bit) {
        line.SetRts(true);
        if (((answerBits >> bit) & 1) != 0) line.QueueCtsSample();
        const bool next = bit > 0 ? ((word >> (bit - 1)) & 1) != 0 : first;
        line.SetDtrRts(next, false);
    }
    if (line.Failed()) {
        queue.Mosi.reset();
        return;
    }
    queue.Mosi = first;
    if (answerBits != NoAnswer) queue.PendingAnswerBits.push_back(answerBits);
}

}  // namespace

void QueueInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits) {
    if (session.Line.Failed()) return;
    ++session.Queue.Sent;
    if (session.Policy->Bits == BitStrategy::TwoOperations)
        ShiftTwoOperationsPerBit(session, out, answerBits);
    else
        ShiftFourOperationsPerBit(session, out, answerBits);
}

bool TakeAnswers(ProgrammingSession& session, std::vector<std::uint32_t>& answers) {
    InstructionQueue& queue = session.Queue;
    answers.clear();
    answers.swap(queue.ReadyAnswers);
    bool complete = true;
    if (!queue.PendingAnswerBits.empty()) {
        session.Line.TakeSamples(queue.Samples);
        std::size_t expected = 0;
        for (std::uint32_t bits : queue.PendingAnswerBits) expected += static_cast<std::size_t>(std::popcount(bits));
        complete = queue.Samples.size() == expected;
        std::size_t next = 0;
        for (std::uint32_t bits : queue.PendingAnswerBits) {
            std::uint32_t answer = 0;
            for (int bit = 31; complete && bit >= 0; --bit) {
                if (((bits >> bit) & 1) != 0 && queue.Samples[next++]) answer |= 1u << bit;
            }
            answers.push_back(answer);
        }
        queue.PendingAnswerBits.clear();
    }
    if (!complete || session.Line.Failed()) {
        answers.clear();
        return false;
    }
    return true;
}

std::uint32_t TakeAnswer(ProgrammingSession& session) {
    std::vector<std::uint32_t>& answers = session.Queue.Taken;
    if (!TakeAnswers(session, answers) || answers.size() != 1) return 0;
    return answers.front();
}

std::uint32_t ExchangeInstruction(ProgrammingSession& session, const InstructionBytes& out, std::uint32_t answerBits) {
    QueueInstruction(session, out, answerBits);
    return answerBits == NoAnswer ? 0 : TakeAnswer(session);
}

void LinkOpenedWithLinesLow(ProgrammingSession& session) {
    session.Queue.ReadyAnswers.clear();
    session.Queue.PendingAnswerBits.clear();
    session.Queue.Mosi = false;
}

std::uint64_t InstructionsSent(const ProgrammingSession& session) { return session.Queue.Sent; }
