#pragma once
#include <cstdint>

#include "chip/LinkDiagnosis.h"

// The answers to the programming-enable instructions of one EnterProgramming, reduced to what
// they say about MISO.
class ProgrammingEnableAnswers {
public:
    void Clear() { *this = ProgrammingEnableAnswers{}; }
    // The byte received while the third byte went out: where the echo belongs, and the one
    // answer byte every transfer way samples.
    void Note(std::uint8_t echoByte);
    // MisoAlwaysHigh, MisoAlwaysLow or NoEcho (also when nothing was noted).
    LinkTrouble Verdict() const;

private:
    bool Noted = false;
    bool AnyBitHigh = false;
    bool AnyBitLow = false;
};
