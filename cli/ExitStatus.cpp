#include "cli/ExitStatus.h"

int ExitStatusFor(Outcome outcome) {
    // Every code is listed, so that a new one cannot go without a status.
    switch (outcome) {
    case Outcome::Done:
        return ExitSuccess;

    case Outcome::Stopped:
    case Outcome::LineFailed:
    case Outcome::NoEcho:
    case Outcome::ChipBusyTooLong:
    case Outcome::NotSupported:
    case Outcome::WrittenNotTaken:
    case Outcome::VerifyMismatch:
    case Outcome::SignatureMismatch:
    case Outcome::BlankCheckFailed:
    case Outcome::ReadFailed:
    case Outcome::WriteFailed:
    case Outcome::EraseFailed:
    case Outcome::FileMalformed:
    case Outcome::ResetMayBeHeld:
    case Outcome::SerialsExhausted:
    case Outcome::ChipsFailed:
    case Outcome::ChipLocked:
    case Outcome::NvmFailed:
        return ExitOperationFailed;

    // A port that cannot be opened is something the command line names that cannot be used.
    case Outcome::PortMissing:
    case Outcome::PermissionDenied:
    case Outcome::PortBusy:
    case Outcome::PortNotOpened:
    case Outcome::UsbError:
    case Outcome::FileUnreadable:
    case Outcome::FileNotWritten:
    case Outcome::UsageError:
    case Outcome::UnexpectedError:
        return ExitUsageError;
    }
    return ExitUsageError;
}
