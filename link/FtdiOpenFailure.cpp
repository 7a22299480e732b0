#include "link/FtdiOpenFailure.h"

namespace {

constexpr const char* FtdiNotFoundMessage =
    "The FTDI adapter was not found. Plug it in (into the same USB socket if it has no serial "
    "number) and choose it again in the port list.";
constexpr const char* FtdiNotPermittedMessage =
    "You may not use the FTDI adapter. Add the udev rule from the README (members of the group "
    "dialout may then use FTDI adapters), then unplug the adapter and plug it in again.";
constexpr const char* FtdiBusyMessage =
    "Another program is using the FTDI adapter. Close that program, or unplug the adapter and "
    "plug it in again.";
constexpr const char* FtdiNoBitBangMessage =
    "The FTDI adapter does not work in synchronous bit-bang mode. Use its serial port (ttyUSB) "
    "instead, or an adapter with an FT232R, FT-X, FT2232, FT4232H or FT232H chip.";
constexpr const char* FtdiUsbErrorMessage =
    "USB failed while the FTDI adapter was being set up. Unplug the adapter, plug it in again and "
    "retry.";

}  // namespace

std::string FtdiOpenFailureMessage(FtdiOpenFailure failure) {
    switch (failure) {
    case FtdiOpenFailure::None: return "";
    case FtdiOpenFailure::NotFound: return FtdiNotFoundMessage;
    case FtdiOpenFailure::NotPermitted: return FtdiNotPermittedMessage;
    case FtdiOpenFailure::Busy: return FtdiBusyMessage;
    case FtdiOpenFailure::NoBitBang: return FtdiNoBitBangMessage;
    case FtdiOpenFailure::UsbError: return FtdiUsbErrorMessage;
    }
    return "";
}
