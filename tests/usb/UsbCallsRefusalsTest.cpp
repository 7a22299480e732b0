// The simulated USB calls refuse what libusb refuses, and tell it as the libusb error would be
// told: a device that is not there, a node not open to this user, an interface another program
// holds, a transfer to a device pulled out, a data stage larger than the kernel takes, a string
// descriptor of index 0, a transfer that outlasts its timeout.
#include <libusb.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimulatedUsbBus.h"
#include "sim/VirtualTarget.h"
#include "usb/LibUsbCalls.h"
#include "usb/UsbAspProtocol.h"

namespace {

TEST(UsbCallsRefusalsTest, LibusbErrorsAreToldAsTheOutcomesTheUserNeeds) {
    const std::pair<int, UsbStatus> cases[] = {
        {LIBUSB_SUCCESS, UsbStatus::Done},
        {LIBUSB_ERROR_NOT_FOUND, UsbStatus::NotFound},
        {LIBUSB_ERROR_ACCESS, UsbStatus::Denied},
        {LIBUSB_ERROR_BUSY, UsbStatus::Busy},
        {LIBUSB_ERROR_NO_DEVICE, UsbStatus::Gone},
        {LIBUSB_ERROR_IO, UsbStatus::Gone},
        {LIBUSB_ERROR_TIMEOUT, UsbStatus::TimedOut},
        {LIBUSB_ERROR_PIPE, UsbStatus::Stalled},
        {LIBUSB_ERROR_INVALID_PARAM, UsbStatus::InvalidParam},
        {LIBUSB_ERROR_OVERFLOW, UsbStatus::Failed},
        {LIBUSB_ERROR_NO_MEM, UsbStatus::Failed},
        {LIBUSB_ERROR_OTHER, UsbStatus::Failed},
    };
    for (const auto& [code, status] : cases) EXPECT_EQ(UsbStatusOfLibUsbError(code), status) << code;
}

// One USBasp on a simulated bus.
struct SimulatedRefusals {
    SimulatedRefusals() : Chip(*FindCatalogueChip("ATmega328P"), Clock), Firmware(Bus.AddUsbAsp(Chip, Clock, "A1", "1.4")) {}

    UsbDeviceInfo Listed(UsbCalls& calls) {
        std::vector<UsbDeviceInfo> devices;
        EXPECT_EQ(calls.List(UsbAspVendorId, UsbAspProductId, devices), UsbStatus::Done);
        return devices.empty() ? UsbDeviceInfo{} : devices.front();
    }

    VirtualClock Clock;
    VirtualTarget Chip;
    SimulatedUsbBus Bus;
    UsbAspFirmware& Firmware;
};

TEST(UsbCallsRefusalsTest, EachRefusalOfTheSimulatedCallsIsTheOneLibusbGives) {
    struct Case {
        const char* What;
        std::function<UsbStatus(SimulatedRefusals&)> Do;
        int LibusbError;
    };
    const Case cases[] = {
        {"open of a device not there",
         [](SimulatedRefusals& t) {
             UsbDeviceInfo gone = t.Listed(*t.Bus.Calls()());
             gone.PortPath = "1.9";
             return t.Bus.Calls()()->Open(gone);
         },
         LIBUSB_ERROR_NOT_FOUND},
        {"open of a node not open to this user",
         [](SimulatedRefusals& t) {
             t.Bus.At(0).Permitted = false;
             auto calls = t.Bus.Calls()();
             return calls->Open(t.Listed(*calls));
         },
         LIBUSB_ERROR_ACCESS},
        {"claim of an interface another program holds",
         [](SimulatedRefusals& t) {
             auto first = t.Bus.Calls()();
             auto second = t.Bus.Calls()();
             first->Open(t.Listed(*first));
             first->Claim(0);
             second->Open(t.Listed(*second));
             return second->Claim(0);
         },
         LIBUSB_ERROR_BUSY},
        {"claim of an interface the device does not have",
         [](SimulatedRefusals& t) {
             auto calls = t.Bus.Calls()();
             calls->Open(t.Listed(*calls));
             return calls->Claim(1);
         },
         LIBUSB_ERROR_NOT_FOUND},
        {"transfer to a device pulled out",
         [](SimulatedRefusals& t) {
             auto calls = t.Bus.Calls()();
             calls->Open(t.Listed(*calls));
             t.Firmware.Unplug();
             std::uint8_t answer[4];
             return calls->Control({0xC0, UsbAspTransmit, 0, 0, 4}, answer, 1000).Status;
         },
         LIBUSB_ERROR_NO_DEVICE},
        {"a data stage larger than the kernel takes",
         [](SimulatedRefusals& t) {
             auto calls = t.Bus.Calls()();
             calls->Open(t.Listed(*calls));
             std::vector<std::uint8_t> data(5000);
             return calls->Control({0x40, UsbAspWriteFlash, 0, 0, 5000}, data.data(), 1000).Status;
         },
         LIBUSB_ERROR_INVALID_PARAM},
        {"string descriptor 0",
         [](SimulatedRefusals& t) {
             auto calls = t.Bus.Calls()();
             calls->Open(t.Listed(*calls));
             std::string text;
             return calls->ReadString(0, text);
         },
         LIBUSB_ERROR_INVALID_PARAM},
        {"a transfer that outlasts its timeout",
         [](SimulatedRefusals& t) {
             auto calls = t.Bus.Calls()();
             calls->Open(t.Listed(*calls));
             std::uint8_t answer[4];
             calls->Control({0xC0, UsbAspSetIspSck, UsbAspSckSlowest, 0, 4}, answer, 1000);
             calls->Control({0xC0, UsbAspConnect, 0, 0, 4}, answer, 1000);
             // One try at 500 Hz is 32 bits of 2 ms.
             return calls->Control({0xC0, UsbAspEnableProgramming, 0, 0, 4}, answer, 50).Status;
         },
         LIBUSB_ERROR_TIMEOUT},
        {"a read the firmware cannot count (255 bytes)",
         [](SimulatedRefusals& t) {
             auto calls = t.Bus.Calls()();
             calls->Open(t.Listed(*calls));
             std::vector<std::uint8_t> data(255);
             return calls->Control({0xC0, UsbAspReadFlash, 0, 0, 255}, data.data(), 500).Status;
         },
         LIBUSB_ERROR_TIMEOUT},
    };
    for (const Case& c : cases) {
        SimulatedRefusals fresh;
        EXPECT_EQ(c.Do(fresh), UsbStatusOfLibUsbError(c.LibusbError)) << c.What;
        EXPECT_EQ(fresh.Bus.OpenDevices(), 0) << c.What << ": every calls object closes what it opened";
    }
}

TEST(UsbCallsRefusalsTest, ACallsObjectOpensOneDeviceAtATimeAndNeedsOneOpenForEverythingElse) {
    SimulatedRefusals t;
    auto calls = t.Bus.Calls()();
    std::uint8_t answer[4];
    std::string text;
    EXPECT_EQ(calls->Control({0xC0, UsbAspTransmit, 0, 0, 4}, answer, 1000).Status, UsbStatus::Failed);
    EXPECT_EQ(calls->Claim(0), UsbStatus::Failed);
    EXPECT_EQ(calls->ReadString(3, text), UsbStatus::Failed);
    const UsbDeviceInfo device = t.Listed(*calls);
    ASSERT_EQ(calls->Open(device), UsbStatus::Done);
    EXPECT_EQ(calls->Open(device), UsbStatus::Failed);
    EXPECT_EQ(calls->ReadString(device.SerialIndex, text), UsbStatus::Done);
    EXPECT_EQ(text, "A1");
    EXPECT_EQ(calls->ReadString(7, text), UsbStatus::Stalled);
    calls->Close();
    EXPECT_EQ(t.Bus.OpenDevices(), 0);
    // A device pulled out is gone from the list.
    t.Firmware.Unplug();
    std::vector<UsbDeviceInfo> devices;
    EXPECT_EQ(calls->List(UsbAspVendorId, UsbAspProductId, devices), UsbStatus::Done);
    EXPECT_TRUE(devices.empty());
}

}  // namespace
