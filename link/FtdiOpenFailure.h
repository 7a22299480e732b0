#pragma once
// Why an FTDI adapter could not be opened for bit-bang, and what the user is told about it.
#include <string>

enum class FtdiOpenFailure {
    None,
    NotFound,      // no such adapter on the buses: unplugged, or another name
    NotPermitted,  // the USB device node is not writable for this user (no udev rule)
    Busy,          // another program has claimed the adapter
    NoBitBang,     // the chip refused synchronous bit-bang mode or did not answer in it
    UsbError,      // USB failed while the adapter was being set up
};

// The English message for a reason (to be translated, section "Default"): the cause and what
// to do. Empty for None.
std::string FtdiOpenFailureMessage(FtdiOpenFailure failure);
