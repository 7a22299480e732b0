#pragma once
// The words for a port that could not be opened: the one place that says why and what to do,
// for every kind of port. An FTDI adapter that named its own reason is told in its own terms
// (a udev rule, not the serial ports' group; a chip that does not bit-bang); every other port
// by the reason all line backends share. A USBasp is told in its own terms too.
#include <string>
#include <vector>

#include "chip/FtdiOpenFailure.h"
#include "chip/PortOpenFailure.h"
#include "chip/UsbAspOpenFailure.h"

// The English text (section "Default"): the adapter's when adapterFailure is not None, the
// USBasp's when usbAspFailure is not None, else failure's.
std::string PortOpenFailureMessage(PortOpenFailure failure, FtdiOpenFailure adapterFailure,
                                   UsbAspOpenFailure usbAspFailure = UsbAspOpenFailure::None);

// The English text (section "Default") that asks to choose one of several USBasps; the names
// follow it, one a line, as SeveralUsbAspsText gives them.
inline constexpr const char* SeveralUsbAspsMessage =
    "More than one USBasp is plugged in. Choose one by its name, or by \"usb:\" and its serial number:";
// translatedMessage (SeveralUsbAspsMessage as the front end translates it), then each name on a
// line of its own.
std::string SeveralUsbAspsText(const std::string& translatedMessage, const std::vector<std::string>& names);
