#pragma once
// The USBasps as the port list offers them and as a port name chooses one. Each is named so that
// a user recognises it and the same USBasp has the same name at the next start: "USBasp SERIAL"
// by its serial number, or "USBasp at USB 1-1.4" by the socket it is plugged into when it has
// none (the original firmware has none). A port name chooses one: "usb" the one USBasp there is,
// "usb:SERIAL" (or "usb:1-1.4", the socket) or the listed name a given one.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chip/UsbAspOpenFailure.h"
#include "usb/UsbCalls.h"

struct UsbAspPort {
    UsbDeviceInfo Device;
    // Its serial number as it reads in a list (blanks and control characters left out); empty
    // for none.
    std::string Serial;
    std::string Name;
    // For a USBasp named by its serial number: the name with its socket as well, which it bears
    // while another USBasp shares that number (clones often do). The name saved then still
    // finds it once the other is unplugged.
    std::string NameWithSocket;

    // True when portName is one of its names ("USBasp SERIAL" also while it bears the name with
    // its socket), or "usb:" with its serial number or its socket, without regard to case.
    bool IsNamed(const std::string& portName) const;
};

// The port name that takes the one USBasp there is, and the prefix that names one by serial.
inline constexpr const char* UsbAspAnyPortName = "usb";
inline constexpr const char* UsbAspPortPrefix = "usb:";
// Every listed name starts with this.
inline constexpr const char* UsbAspListedPrefix = "USBasp ";

// True for a device with the USBasp's IDs and strings (another device may share the IDs).
bool IsUsbAsp(const UsbDeviceInfo& device);
// The USBasps among the devices, in the order given.
std::vector<UsbAspPort> UsbAspPorts(const std::vector<UsbDeviceInfo>& devices);
// True for a name that can only mean a USBasp ("usb", "usb:...", "USBasp ..."), without regard to
// case: such a name implies the USBasp programmer.
bool IsUsbAspPortName(const std::string& portName);

// The USBasp a port name chooses among those there are, or why none.
struct UsbAspChoice {
    std::optional<UsbAspPort> Port;
    UsbAspOpenFailure Failure = UsbAspOpenFailure::None;  // NoneFound, NotFound or Several without a port
    // Several: the names of all of them, to choose from.
    std::vector<std::string> Names;
};
UsbAspChoice ChooseUsbAsp(const std::string& portName, const std::vector<UsbAspPort>& ports);

// The names of the USBasps sysfs lists under sysfsRoot ("/sys" but for tests), opening none.
std::vector<std::string> UsbAspPortNames(const std::filesystem::path& sysfsRoot = "/sys");
// The names of the USBasps the calls list, opening none (libusb's list names them from sysfs as
// well): what a production run on every USBasp ("-P all-usbasp") opens, through the calls it
// opens them with. None when the buses cannot be listed.
std::vector<std::string> UsbAspPortNames(UsbCalls& calls);
