// The "USBasp (simulated)" port: a USBasp whose pins reach the Simulator's chip of the selected
// device, a USBasp of its own for each chip, so that calls made before another device was
// selected still reach their chip.
#include "sim/SimulatedUsbAspPort.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"
#include "usb/UsbAspProtocol.h"

namespace {

// The signature byte at index, read through the USB calls as a host would.
std::uint8_t SignatureByte(UsbCalls& calls, VirtualClock& clock, std::uint8_t index) {
    std::uint8_t answer[4] = {};
    // The chip runs on its 1 MHz factory clock: 187.5 kHz.
    calls.Control({0xC0, UsbAspSetIspSck, 9, 0, 4}, answer, 1000);
    calls.Control({0xC0, UsbAspConnect, 0, 0, 4}, answer, 1000);
    clock.Advance(20'000);
    calls.Control({0xC0, UsbAspEnableProgramming, 0, 0, 4}, answer, 1000);
    calls.Control({0xC0, UsbAspTransmit, 0x0030, static_cast<std::uint16_t>(index), 4}, answer, 1000);
    std::uint8_t none[4];
    calls.Control({0xC0, UsbAspDisconnect, 0, 0, 4}, none, 1000);
    return answer[3];
}

std::unique_ptr<UsbCalls> Opened(const UsbCallsFactory& factory) {
    std::unique_ptr<UsbCalls> calls = factory();
    std::vector<UsbDeviceInfo> devices;
    EXPECT_EQ(calls->List(UsbAspVendorId, UsbAspProductId, devices), UsbStatus::Done);
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_EQ(calls->Open(devices.at(0)), UsbStatus::Done);
    return calls;
}

TEST(SimulatedUsbAspPortTest, ItsUsbAspReachesTheSimulatorsChipOfTheSelectedDevice) {
    VirtualClock clock;
    SimulatorPort chips(clock);
    SimulatedUsbAspPort port(chips, clock);
    TDeviceParams params;
    std::unique_ptr<UsbCalls> first = Opened(port.CallsFor("ATmega328P", params));
    EXPECT_EQ(SignatureByte(*first, clock, 1), 0x95);
    std::unique_ptr<UsbCalls> second = Opened(port.CallsFor("ATmega2560", params));
    EXPECT_EQ(SignatureByte(*second, clock, 1), 0x98);
    EXPECT_EQ(SignatureByte(*first, clock, 1), 0x95) << "calls made for the first device stay good";
    ASSERT_NE(port.Firmware(), nullptr);
    EXPECT_FALSE(chips.TargetFor("ATmega328P", params).IsOpen()) << "Disconnect let go of the chip";
}

}  // namespace
