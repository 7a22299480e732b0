#include "sim/SimulatedUsbAspPort.h"

#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

SimulatedUsbAspPort::SimulatedUsbAspPort(SimulatorPort& chips, Clock& clock) : Chips(chips), ChipClock(clock) {}

SimulatedUsbAspPort::~SimulatedUsbAspPort() = default;

UsbCallsFactory SimulatedUsbAspPort::CallsFor(const std::string& deviceName, const TDeviceParams& params) {
    VirtualTarget& chip = Chips.TargetFor(deviceName, params);
    std::unique_ptr<SimulatedUsbBus>& bus = Buses[&chip];
    if (!bus) {
        bus = std::make_unique<SimulatedUsbBus>();
        bus->AddUsbAsp(chip, ChipClock);
    }
    LastUsed = bus->At(0).Firmware.get();
    return bus->Calls();
}
