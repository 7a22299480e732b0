#pragma once
// What a bit-bang line keeps of the instructions on their way to the chip. A caller names the
// bits of the answer it uses, and the answer arrives when taken. The classic bit strategy reads
// CTS at every bit, so its answers are there at once; the fast one asks for samples of the used
// bits only and queues them on the line, so that a batching line can send a chunk of
// instructions in one transfer and deliver the answers together.
#include <cstdint>
#include <optional>
#include <vector>

#include "isp/InstructionBytes.h"

struct InstructionQueue {
    // Answers of the classic strategy, complete when kept.
    std::vector<std::uint32_t> ReadyAnswers;
    // The answer bits of each fast instruction whose samples are still on their way, in order.
    std::vector<std::uint32_t> PendingAnswerBits;
    std::vector<bool> Samples;
    // Where the fast strategy left MOSI: SCK is low between instructions, and the last falling
    // edge already set MOSI to what the next instruction most likely starts with.
    std::optional<bool> Mosi;
    // Instructions sent, for benchmarks.
    std::uint64_t Sent = 0;
};
