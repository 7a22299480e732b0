#include "link/InstructionQueue.h"

#include <bit>
#include <optional>

#include "link/SerialLine.h"
#include "link/TransferPolicy.h"

namespace {

std::uint64_t InstructionCount = 0;

// Answers of the classic strategy, complete when kept.
std::vector<std::uint32_t> ReadyAnswers;
// The answer bits of each fast instruction whose samples are still on their way, in order.
std::vector<std::uint32_t> PendingAnswerBits;
std::vector<bool> Samples;

// Where the fast strategy left MOSI: SCK is low between instructions, and the last falling edge
// already set MOSI to what the next instruction most likely starts with.
std::optional<bool> Mosi;

std::uint32_t Word(const InstructionBytes& out) {
    return (std::uint32_t{out[0]} << 24) | (std::uint32_t{out[1]} << 16) | (std::uint32_t{out[2]} << 8) | out[3];
}

// The classic bit: MOSI, SCK up, CTS read, SCK down, through TransferByte.
void ShiftFourOperationsPerBit(const InstructionBytes& out, std::uint32_t answerBits) {
    Mosi.reset();
    std::uint32_t in = 0;
    for (std::uint8_t byte : out) {
        in = (in << 8) | TransferByte(byte);
        if (SerialLine.Failed()) return;
    }
    if (answerBits != NoAnswer) ReadyAnswers.push_back(in & answerBits);
}

// The fast bit. The chip takes MOSI at the rising edge and shifts MISO out after the falling
// one (SPI mode 0), so MOSI must stand before SCK rises and MISO is sampled while SCK is high;
// changing MOSI together with the falling edge keeps both. The falling edge of the last bit
// sets MOSI to this instruction's first bit: runs of reads or loads start alike, and the next
// instruction then needs no extra operation.
void ShiftTwoOperationsPerBit(const InstructionBytes& out, std::uint32_t answerBits) {
    const std::uint32_t word = Word(out);
    const bool first = (word >> 31) != 0;
    if (Mosi != first) SerialLine.SetDtrRts(first, false);
    for (int bit = 31; bit >= 0; --bit) {
        SerialLine.SetRts(true);
        if (((answerBits >> bit) & 1) != 0) SerialLine.QueueCtsSample();
        const bool next = bit > 0 ? ((word >> (bit - 1)) & 1) != 0 : first;
        SerialLine.SetDtrRts(next, false);
    }
    if (SerialLine.Failed()) {
        Mosi.reset();
        return;
    }
    Mosi = first;
    if (answerBits != NoAnswer) PendingAnswerBits.push_back(answerBits);
}

}  // namespace

void QueueInstruction(const InstructionBytes& out, std::uint32_t answerBits) {
    if (SerialLine.Failed()) return;
    ++InstructionCount;
    if (ActiveTransferPolicy().Bits == BitStrategy::TwoOperations)
        ShiftTwoOperationsPerBit(out, answerBits);
    else
        ShiftFourOperationsPerBit(out, answerBits);
}

bool TakeAnswers(std::vector<std::uint32_t>& answers) {
    answers.clear();
    answers.swap(ReadyAnswers);
    bool complete = true;
    if (!PendingAnswerBits.empty()) {
        SerialLine.TakeSamples(Samples);
        std::size_t expected = 0;
        for (std::uint32_t bits : PendingAnswerBits) expected += static_cast<std::size_t>(std::popcount(bits));
        complete = Samples.size() == expected;
        std::size_t next = 0;
        for (std::uint32_t bits : PendingAnswerBits) {
            std::uint32_t answer = 0;
            for (int bit = 31; complete && bit >= 0; --bit) {
                if (((bits >> bit) & 1) != 0 && Samples[next++]) answer |= 1u << bit;
            }
            answers.push_back(answer);
        }
        PendingAnswerBits.clear();
    }
    if (!complete || SerialLine.Failed()) {
        answers.clear();
        return false;
    }
    return true;
}

std::uint32_t TakeAnswer() {
    static std::vector<std::uint32_t> answers;
    if (!TakeAnswers(answers) || answers.size() != 1) return 0;
    return answers.front();
}

std::uint32_t ExchangeInstruction(const InstructionBytes& out, std::uint32_t answerBits) {
    QueueInstruction(out, answerBits);
    return answerBits == NoAnswer ? 0 : TakeAnswer();
}

void LinkOpenedWithLinesLow() {
    ReadyAnswers.clear();
    PendingAnswerBits.clear();
    Mosi = false;
}

std::uint64_t InstructionsSent() { return InstructionCount; }
