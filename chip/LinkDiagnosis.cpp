#include "chip/LinkDiagnosis.h"


namespace {

Outcome PortOutcome(PortOpenFailure failure, FtdiOpenFailure adapterFailure) {
    if (adapterFailure == FtdiOpenFailure::UsbError) return Outcome::UsbError;
    switch (failure) {
    case PortOpenFailure::NoSuchPort: return Outcome::PortMissing;
    case PortOpenFailure::PermissionDenied: return Outcome::PermissionDenied;
    case PortOpenFailure::InUse: return Outcome::PortBusy;
    case PortOpenFailure::None:
    case PortOpenFailure::Other: break;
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
