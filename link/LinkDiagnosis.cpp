#include "link/LinkDiagnosis.h"

#include "link/SerialLine.h"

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

LinkDiagnosis DiagnoseOpenLinkFailure(const TSerialLine& line) {
    if (line.Failed())
        return {LinkTrouble::LineFailed, PortOpenFailure::None, FtdiOpenFailure::None, line.ResetMayBeHeld()};
    // The shared reasons cannot tell a missing udev rule from a missing group, nor name a chip
    // that does not bit-bang: an FTDI adapter's own reason goes along.
    return {LinkTrouble::PortNotOpened, line.LastOpenFailure(), line.LastFtdiOpenFailure(), line.ResetMayBeHeld()};
}
