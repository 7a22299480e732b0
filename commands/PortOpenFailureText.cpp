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

constexpr const char* UsbAspNoneFoundMessage = "No USBasp was found. Plug it in and try again.";
constexpr const char* UsbAspNotFoundMessage =
    "The USBasp was not found. Plug it in (into the same USB socket if it has no serial number) and "
    "choose it again in the port list.";
constexpr const char* UsbAspNotPermittedMessage =
    "You may not use the USBasp. Add the udev rule from the README (it gives the USBasp to the user "
    "logged in at the machine), then unplug the USBasp and plug it in again.";
constexpr const char* UsbAspBusyMessage =
    "Another program is using the USBasp. Close that program, or unplug the USBasp and plug it in "
    "again.";
constexpr const char* UsbAspUsbErrorMessage =
    "USB failed while the USBasp was being set up. Unplug the USBasp, plug it in again and retry.";

const char* UsbAspMessage(UsbAspOpenFailure failure)
{
    switch (failure) {
    case UsbAspOpenFailure::None:
        return nullptr;
    case UsbAspOpenFailure::NoneFound:
        return UsbAspNoneFoundMessage;
    case UsbAspOpenFailure::NotFound:
        return UsbAspNotFoundMessage;
    case UsbAspOpenFailure::Several:
        return SeveralUsbAspsMessage;
    case UsbAspOpenFailure::NotPermitted:
        return UsbAspNotPermittedMessage;
    case UsbAspOpenFailure::Busy:
        return UsbAspBusyMessage;
    case UsbAspOpenFailure::UsbError:
        return UsbAspUsbErrorMessage;
    }
    return nullptr;
}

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

std::string PortOpenFailureMessage(PortOpenFailure failure, FtdiOpenFailure adapterFailure,
                                   UsbAspOpenFailure usbAspFailure)
{
    if (const char* adapter = AdapterMessage(adapterFailure)) return adapter;
    if (const char* usbAsp = UsbAspMessage(usbAspFailure)) return usbAsp;
    return SharedMessage(failure);
}

std::string SeveralUsbAspsText(const std::string& translatedMessage, const std::vector<std::string>& names)
{
    std::string text = translatedMessage;
    for (const std::string& name : names) text += "\n" + name;
    return text;
}
