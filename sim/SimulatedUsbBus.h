#pragma once
// USB buses of the Simulator and the tests: USBasps running the firmware model (and other
// devices that share the USBasp's IDs) behind the USB calls. Each calls object the factory makes
// is a library context of its own on the same bus, as two programs on one machine are: it finds
// the devices, opens one, claims it, and is refused where libusb would refuse it (a device that
// is not there, a node not open to this user, an interface another program holds, a transfer to
// a device pulled out, a data stage larger than the kernel takes).
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/UsbAspFirmware.h"
#include "usb/UsbCalls.h"

class Clock;
class LineBackend;

class SimulatedUsbBus {
public:
    struct Device {
        UsbDeviceInfo Info;  // its strings as the system keeps them; SerialIndex 3 when it has one
        std::unique_ptr<UsbAspFirmware> Firmware;  // none: a device that refuses every vendor request
        bool Permitted = true;                     // its node is open to this user
        bool HeldElsewhere = false;                // another program has claimed its interface
        bool PulledOut = false;                    // unplugged (a USBasp's firmware says so itself)
        int ClaimedBy = 0;                         // the calls object holding its interface; 0 none
        int Opens = 0;                             // calls objects that have it open now

        bool Present() const { return !PulledOut && !(Firmware && Firmware->Unplugged()); }
    };

    SimulatedUsbBus();
    ~SimulatedUsbBus();
    SimulatedUsbBus(const SimulatedUsbBus&) = delete;
    SimulatedUsbBus& operator=(const SimulatedUsbBus&) = delete;

    // A USBasp at bus-portPath with that serial number (empty: none, as the original firmware),
    // its pins on target, its firmware's time on clock.
    UsbAspFirmware& AddUsbAsp(LineBackend& target, Clock& clock, const std::string& serial = "",
                              const std::string& portPath = "1", int bus = 1,
                              UsbAspRelease release = UsbAspRelease::Of2011);
    // A device with the USBasp's vendor and product IDs but strings of its own.
    Device& AddOtherDevice(const std::string& manufacturer, const std::string& product, const std::string& portPath,
                           int bus = 1);

    Device& At(std::size_t index) { return *Devices.at(index); }
    // Pulls the device out of its USB port, as At(index).PulledOut = true does, while other
    // threads use the bus.
    void PullOut(std::size_t index);
    std::size_t Size() const { return Devices.size(); }
    // Calls objects with a device open, over all devices.
    int OpenDevices() const;

    // A new calls object for each call, as each programmer's own library context.
    UsbCallsFactory Calls();

private:
    friend class SimulatedUsbCalls;
    mutable std::mutex Lock;
    std::vector<std::unique_ptr<Device>> Devices;
    int NextCaller = 1;
};
