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

namespace {

Outcome PortOutcome(PortOpenFailure failure, FtdiOpenFailure adapterFailure) {
    if (adapterFailure == FtdiOpenFailure::UsbError) return Outcome::UsbError;
    switch (failure) {
    case PortOpenFailure::NoSuchPort: return Outcome::PortMissing;
    case PortOpenFailure::PermissionDenied: return Outcome::PermissionDenied;
    case PortOpenFailure::InUse: return Outcome::PortBusy;
    case PortOpenFailure::None:
    case PortOpenFailure::Other:
    case PortOpenFailure::SettingsRefused: break;
    }
    return Outcome::PortNotOpened;
}

}  // namespace

Outcome OutcomeOf(const LinkDiagnosis& diagnosis) {
    switch (diagnosis.Trouble) {
    case LinkTrouble::None: return Outcome::Done;
    case LinkTrouble::PortNotOpened: return PortOutcome(diagnosis.OpenFailure, diagnosis.AdapterFailure);
    case LinkTrouble::MisoAlwaysHigh:
    case LinkTrouble::MisoAlwaysLow:
    case LinkTrouble::NoEcho: return Outcome::NoEcho;
    case LinkTrouble::LineFailed: return Outcome::LineFailed;
    // Nothing in step came back from the programmer or the chip: as a chip that never echoed.
    case LinkTrouble::ArduinoNoAnswer:
    case LinkTrouble::ArduinoChipNoAnswer: return Outcome::NoEcho;
    // The conversation broke off: as a line that failed.
    case LinkTrouble::ArduinoStoppedAnswering: return Outcome::LineFailed;
    }
    return Outcome::LineFailed;
}

LinkDiagnosis DiagnoseOpenLinkFailure(const TSerialLine& line) {
    if (line.Failed())
        return {LinkTrouble::LineFailed, PortOpenFailure::None, FtdiOpenFailure::None, line.ResetMayBeHeld()};
    // The shared reasons cannot tell a missing udev rule from a missing group, nor name a chip
    // that does not bit-bang: an FTDI adapter's own reason goes along.
    return {LinkTrouble::PortNotOpened, line.LastOpenFailure(), line.LastFtdiOpenFailure(), line.ResetMayBeHeld()};
}
