#pragma once
// Why an FTDI adapter could not be opened for bit-bang, in the adapter's own terms: finer than
// the reasons every line backend shares, so that the user can be told what to do about it.
enum class FtdiOpenFailure {
    None,
    NotFound,      // no such adapter on the buses: unplugged, or another name
    NotPermitted,  // the USB device node is not writable for this user (no udev rule)
    Busy,          // another program has claimed the adapter
    NoBitBang,     // the chip took the synchronous bit-bang request but does not answer in it
    UsbError,      // USB failed while the adapter was being set up
};
