#pragma once
// The USB calls over libusb-1.0's synchronous API: one library context for each object, so that
// programmers on threads of their own never share a handle.
#include <filesystem>
#include <memory>

#include "usb/UsbCalls.h"

struct libusb_context;
struct libusb_device_handle;

class LibUsbCalls final : public UsbCalls {
public:
    // sysfsRoot: where List finds the strings of a device without opening it ("/sys").
    explicit LibUsbCalls(std::filesystem::path sysfsRoot = "/sys");
    ~LibUsbCalls() override;
    LibUsbCalls(const LibUsbCalls&) = delete;
    LibUsbCalls& operator=(const LibUsbCalls&) = delete;

    UsbStatus List(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) override;
    UsbStatus Open(const UsbDeviceInfo& device) override;
    UsbStatus ReadString(std::uint8_t index, std::string& text) override;
    UsbStatus Claim(int interfaceNumber) override;
    void Release(int interfaceNumber) override;
    UsbTransfer Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs) override;
    void Close() override;

private:
    std::filesystem::path SysfsRoot;
    libusb_context* Context = nullptr;
    libusb_device_handle* Handle = nullptr;
};

// What a libusb error code (a negative LIBUSB_ERROR_*) means here. NO_DEVICE and IO are a device
// gone; at an open the caller reads Gone as NotFound.
UsbStatus UsbStatusOfLibUsbError(int code);

// The real calls, a new context for each programmer.
UsbCallsFactory LibUsbCallsFactory();
