#pragma once
// What the USBasp channel tests share: a virtual chip of a shipped device on the pins of a
// simulated USBasp, on a virtual clock, the channel over the bus's USB calls, and a host for it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "isp/UsbAspIsp.h"
#include "platform/Clock.h"
#include "sim/SimulatedUsbBus.h"
#include "sim/VirtualTarget.h"

// The record of a device of the shipped Device.ini.
TDeviceParams ShippedDevice(const std::string& name);

class TestChipHost final : public ChipHost {
public:
    explicit TestChipHost(ProgrammingSession& session) : ChipHost(session) {}
    std::string ComPortText() const override { return "usb"; }
    bool StopRequested() const override { return Stop || ChipHost::StopRequested(); }
    bool Stop = false;
};

// One session on one device: the record, its images, the clock everything runs on.
struct UsbAspSession {
    explicit UsbAspSession(const std::string& device);
    TDeviceParams Device;
    std::optional<FuseLayout> NoLayout;
    std::vector<std::uint8_t> Code, Data;
    VirtualClock Clock;
    ProgrammingSession Session;
    TestChipHost Host;
};

// A chip of the catalogue on a USBasp of its own, and the channel that reaches it.
struct UsbAspRig {
    // The chip follows the data sheets' rules: 20 ms after reset before it takes a bit.
    explicit UsbAspRig(const std::string& device, UsbAspRelease release = UsbAspRelease::Of2011,
                       const std::string& serial = "");
    ~UsbAspRig();

    // IspEntry for the port ("usb" unless given) at the chip clock the host gives.
    IspEntry Entry(int chipClockKHz = 1000, const std::string& port = "usb", int attempts = 4) const;
    Outcome Enter(int chipClockKHz = 1000, const std::string& port = "usb", int attempts = 4) {
        return Channel.Enter(S.Host, Entry(chipClockKHz, port, attempts));
    }

    UsbAspSession S;
    VirtualTarget Chip;
    SimulatedUsbBus Bus;
    UsbAspFirmware& Firmware;
    UsbAspIsp Channel;
};
