#include "chip/LinkDiagnosis.h"


namespace {

Outcome PortOutcome(PortOpenFailure failure, FtdiOpenFailure adapterFailure, UsbAspOpenFailure usbAspFailure) {
    if (adapterFailure == FtdiOpenFailure::UsbError || usbAspFailure == UsbAspOpenFailure::UsbError)
        return Outcome::UsbError;
    // "usb" with several USBasps names none of them: the name cannot be used as it stands.
    if (usbAspFailure == UsbAspOpenFailure::Several) return Outcome::UsageError;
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
    case LinkTrouble::PortNotOpened:
        return PortOutcome(diagnosis.OpenFailure, diagnosis.AdapterFailure, diagnosis.UsbAspFailure);
    case LinkTrouble::MisoAlwaysHigh:
    case LinkTrouble::MisoAlwaysLow:
    case LinkTrouble::NoEcho:
    case LinkTrouble::ChipDoesNotAnswer:
    case LinkTrouble::ClockNotSettable: return Outcome::NoEcho;
    case LinkTrouble::LineFailed:
    case LinkTrouble::ProgrammerUnplugged: return Outcome::LineFailed;
    // Nothing in step came back from the programmer or the chip: as a chip that never echoed.
    case LinkTrouble::ArduinoNoAnswer:
    case LinkTrouble::ArduinoChipNoAnswer: return Outcome::NoEcho;
    // The conversation broke off: as a line that failed.
    case LinkTrouble::ArduinoStoppedAnswering: return Outcome::LineFailed;
    case LinkTrouble::UpdiNoEcho:
    case LinkTrouble::UpdiWrongEcho:
    case LinkTrouble::UpdiNoAnswer:
    case LinkTrouble::UpdiFastBaudNotTaken: return Outcome::NoEcho;
    case LinkTrouble::UpdiOtherChip: return Outcome::SignatureMismatch;
    case LinkTrouble::UpdiLocked: return Outcome::ChipLocked;
    case LinkTrouble::UpdiNvmNotSupported: return Outcome::NotSupported;
    case LinkTrouble::UpdiNvmBusy: return Outcome::ChipBusyTooLong;
    case LinkTrouble::UpdiNvmError: return Outcome::NvmFailed;
    }
    return Outcome::LineFailed;
}
