#pragma once
// Each way an FTDI adapter can fail to open, as the fake FTDI chip arranges it, with a piece of
// the words that must tell the user that cause and what to do about it: the command line and
// the window are tried against the same table.
#include <ostream>

#include "tests/support/FakeFtdiChip.h"

struct FtdiAdapterRefusal {
    const char* What;
    void (*Arrange)(FakeFtdiChip&);
    const char* Says;
};

inline const FtdiAdapterRefusal FtdiAdapterRefusals[] = {
    {"unplugged", [](FakeFtdiChip& f) { f.Devices.clear(); }, "The FTDI adapter was not found. Plug it in"},
    {"gone between listing and opening", [](FakeFtdiChip& f) { f.FailNextOpen(FtdiOpenStatus::Gone); },
     "The FTDI adapter was not found."},
    {"no udev rule", [](FakeFtdiChip& f) { f.FailNextOpen(FtdiOpenStatus::NotPermitted); },
     "You may not use the FTDI adapter. Add the udev rule from the README"},
    {"claimed by another program", [](FakeFtdiChip& f) { f.FailNextOpen(FtdiOpenStatus::Busy); },
     "Another program is using the FTDI adapter."},
    // Only chips with the mode are listed: a mode request that fails is trouble on the USB.
    {"refuses the bit-bang request", [](FakeFtdiChip& f) { f.RefuseBitBang(true); },
     "USB failed while the FTDI adapter was being set up."},
    {"pulled out while being set up", [](FakeFtdiChip& f) { f.UnplugAfterBytes(0); },
     "USB failed while the FTDI adapter was being set up."},
    {"takes the mode but stays a UART", [](FakeFtdiChip& f) { f.IgnoreBitBang(true); },
     "does not work in synchronous bit-bang mode"},
    {"USB error", [](FakeFtdiChip& f) { f.FailNextOpen(FtdiOpenStatus::Failed); },
     "USB failed while the FTDI adapter was being set up."},
};

inline void PrintTo(const FtdiAdapterRefusal& c, std::ostream* os) { *os << c.What; }
