#include "isp/ProgrammingEnableAnswers.h"

void ProgrammingEnableAnswers::Note(std::uint8_t echoByte) {
    Noted = true;
    AnyBitHigh = AnyBitHigh || echoByte != 0x00;
    AnyBitLow = AnyBitLow || echoByte != 0xFF;
}

LinkTrouble ProgrammingEnableAnswers::Verdict() const {
    if (Noted && !AnyBitLow) return LinkTrouble::MisoAlwaysHigh;
    if (Noted && !AnyBitHigh) return LinkTrouble::MisoAlwaysLow;
    return LinkTrouble::NoEcho;
}
