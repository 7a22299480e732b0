#pragma once
// Why a USBasp could not be opened, in its own terms: finer than the reasons every port shares,
// so that the user can be told what to do about it. Part of the link's diagnosis, beside the FTDI
// adapter's reasons.
enum class UsbAspOpenFailure {
    None,
    NoneFound,     // "usb" asked for the one USBasp there is, and there is none
    NotFound,      // the USBasp named is not there: unplugged, or another name
    Several,       // "usb" names the one USBasp there is, and there are several
    NotPermitted,  // the device node is not open to this user (no udev rule)
    Busy,          // another program has claimed the USBasp
    UsbError,      // USB failed while the USBasp was being set up
};
