#pragma once
// Why a line backend could not open its port, as far as it can tell. The tty backend reads it
// from errno; a USB adapter's backend from its library's errors.
enum class PortOpenFailure {
    None,              // the last open succeeded, or none was tried
    NoSuchPort,        // no device of that name (an adapter that is not plugged in)
    PermissionDenied,  // this user may not open the device
    InUse,             // another program holds it
    Other,             // it did not open for a reason the backend cannot name
    // It opened, but its adapter does not take the baud rate, parity or stop bits asked for (a
    // byte stream checks what the driver set, and closes the port rather than run at another
    // rate).
    SettingsRefused,
};
