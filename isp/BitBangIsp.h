#pragma once
// The ISP channel of a bit-banged line (the serial cable, an FTDI adapter in synchronous
// bit-bang): every bit of every instruction is made on the line's pins, in the bit strategy of
// the transfer way, and programming mode is entered as the data sheets' algorithm has it: SCK
// and MOSI low, RESET asserted, a positive RESET pulse and the enable delay, then Programming
// Enable until the chip echoes it, with a resync of the chip before every retry.
#include <cstdint>
#include <vector>

#include "isp/InstructionQueue.h"
#include "isp/IspChannel.h"
#include "isp/ProgrammingEnableAnswers.h"
#include "isp/TransferPolicy.h"

class Clock;
class TSerialLine;

class BitBangIsp final : public IspChannel {
public:
    // line: the line this programmer drives (the window's is the program-wide SerialLine),
    // routed by its owner; clock: the session's (nullptr: the program clock).
    explicit BitBangIsp(TSerialLine& line, Clock* clock = nullptr);

    IspChannelTraits Traits() const override;
    Outcome Enter(ChipHost& host, const IspEntry& entry) override;
    LinkDiagnosis Diagnosis() const override { return LastDiagnosis; }
    void Leave() override;
    bool IsOpen() const override;
    bool ResetMayBeHeld() const override;
    bool Failed() const override;

    void Queue(const InstructionBytes& out, std::uint32_t answerBits) override;
    bool TakeAnswers(std::vector<std::uint32_t>& answers) override;
    void Pause(unsigned milliseconds) override;
    void Flush() override;

    TSerialLine& Line() const { return TheLine; }
    // Instructions sent since the channel was made, for benchmarks.
    std::uint64_t InstructionsSent() const { return Pending.Sent; }

private:
    void ShiftFourOperationsPerBit(const InstructionBytes& out, std::uint32_t answerBits);
    void ShiftTwoOperationsPerBit(const InstructionBytes& out, std::uint32_t answerBits);
    void LinkOpenedWithLinesLow();
    void PulseReset();
    void PulseSck();
    void ResyncAfterMissingEcho(const TDeviceParams& device);
    bool SendProgramEnable(ChipHost& host, const TDeviceParams& device);
    std::uint32_t Exchange(const InstructionBytes& out, std::uint32_t answerBits);
    Clock& Time() const;

    TSerialLine& TheLine;
    Clock* SessionClock;
    BitStrategy Strategy = BitStrategy::FourOperations;
    InstructionQueue Pending;
    std::vector<std::uint32_t> Taken;
    ProgrammingEnableAnswers EnableAnswers;
    LinkDiagnosis LastDiagnosis;
};
