#pragma once
// USB calls for tests whose program opens USB programmers of its own (the window, an in-process
// pelorix-cli): the buses cannot be listed and nothing opens, as on a machine whose USB cannot be
// reached, and every calls object made is counted, so that a test can check that it never reached
// for real USB.
#include <atomic>
#include <memory>

#include "usb/UsbCalls.h"

class RefusingUsbCalls final : public UsbCalls {
public:
    UsbStatus List(std::uint16_t, std::uint16_t, std::vector<UsbDeviceInfo>& devices) override {
        devices.clear();
        return UsbStatus::Failed;
    }
    UsbStatus Open(const UsbDeviceInfo&) override { return UsbStatus::NotFound; }
    UsbStatus ReadString(std::uint8_t, std::string& text) override {
        text.clear();
        return UsbStatus::Failed;
    }
    UsbStatus Claim(int) override { return UsbStatus::Failed; }
    void Release(int) override {}
    UsbTransfer Control(const UsbSetup&, std::uint8_t*, unsigned) override { return {UsbStatus::Failed, 0}; }
    void Close() override {}
};

// A factory of refusing calls that counts the objects it makes.
struct RefusingUsbFactory {
    std::shared_ptr<std::atomic<int>> Made = std::make_shared<std::atomic<int>>(0);
    UsbCallsFactory Factory() const {
        return [made = Made] {
            ++*made;
            return std::make_unique<RefusingUsbCalls>();
        };
    }
};
