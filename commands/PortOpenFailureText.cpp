#include "commands/PortOpenFailureText.h"

namespace {

constexpr const char* NoSuchPortMessage = "The port could not be opened: there is no such port.";
constexpr const char* PermissionDeniedMessage =
    "The port could not be opened: permission denied. Serial ports are open to the members of the "
    "group dialout: join it with \"sudo adduser $USER dialout\", then log out and in again.";
constexpr const char* PortInUseMessage = "The port could not be opened: another program is using it.";
constexpr const char* PortNotOpenedMessage = "The port could not be opened.";
constexpr const char* SettingsRefusedMessage =
    "The port could not be opened: its adapter cannot make the baud rate, parity or stop bits asked for.";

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

const char* AdapterMessage(FtdiOpenFailure failure)
{
    switch (failure) {
    case FtdiOpenFailure::None:
        return nullptr;
    case FtdiOpenFailure::NotFound:
        return FtdiNotFoundMessage;
    case FtdiOpenFailure::NotPermitted:
        return FtdiNotPermittedMessage;
    case FtdiOpenFailure::Busy:
        return FtdiBusyMessage;
    case FtdiOpenFailure::NoBitBang:
        return FtdiNoBitBangMessage;
    case FtdiOpenFailure::UsbError:
        return FtdiUsbErrorMessage;
    }
    return nullptr;
}

const char* SharedMessage(PortOpenFailure failure)
{
    switch (failure) {
    case PortOpenFailure::NoSuchPort:
        return NoSuchPortMessage;
    case PortOpenFailure::PermissionDenied:
        return PermissionDeniedMessage;
    case PortOpenFailure::InUse:
        return PortInUseMessage;
    case PortOpenFailure::SettingsRefused:
        return SettingsRefusedMessage;
    default:
        return PortNotOpenedMessage;
    }
}

}  // namespace

std::string PortOpenFailureMessage(PortOpenFailure failure, FtdiOpenFailure adapterFailure)
{
    const char* adapter = AdapterMessage(adapterFailure);
    return adapter != nullptr ? adapter : SharedMessage(failure);
}
