#include "usb/LibUsbCalls.h"

#include <libusb.h>

#include <string>

#include "usb/SysfsUsbDevices.h"

namespace {

std::string PortPathOf(libusb_device* device) {
    std::uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, static_cast<int>(sizeof ports));
    std::string path;
    for (int i = 0; i < count; ++i) path += (i == 0 ? "" : ".") + std::to_string(ports[i]);
    return path;
}

// The devices on the buses, held until the list is freed.
class DeviceList {
public:
    explicit DeviceList(libusb_context* context) : Count(context ? libusb_get_device_list(context, &Devices) : -1) {}
    ~DeviceList() {
        if (Count >= 0) libusb_free_device_list(Devices, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool Listed() const { return Count >= 0; }
    ssize_t Size() const { return Count; }
    libusb_device* operator[](ssize_t i) const { return Devices[i]; }

private:
    libusb_device** Devices = nullptr;
    ssize_t Count;
};

std::string StringOf(libusb_device_handle* handle, std::uint8_t index) {
    if (index == 0) return {};
    unsigned char text[256];
    const int length = libusb_get_string_descriptor_ascii(handle, index, text, static_cast<int>(sizeof text));
    return length > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

UsbStatus UsbStatusOfLibUsbError(int code) {
    switch (code) {
    case LIBUSB_SUCCESS: return UsbStatus::Done;
    case LIBUSB_ERROR_NOT_FOUND: return UsbStatus::NotFound;
    case LIBUSB_ERROR_ACCESS: return UsbStatus::Denied;
    case LIBUSB_ERROR_BUSY: return UsbStatus::Busy;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_IO: return UsbStatus::Gone;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::TimedOut;
    case LIBUSB_ERROR_PIPE: return UsbStatus::Stalled;
    case LIBUSB_ERROR_INVALID_PARAM: return UsbStatus::InvalidParam;
    default: return UsbStatus::Failed;
    }
}

LibUsbCalls::LibUsbCalls(std::filesystem::path sysfsRoot) : SysfsRoot(std::move(sysfsRoot)) {
    if (libusb_init(&Context) != LIBUSB_SUCCESS) Context = nullptr;
}

LibUsbCalls::~LibUsbCalls() {
    Close();
    if (Context) libusb_exit(Context);
}

UsbStatus LibUsbCalls::List(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) {
    devices.clear();
    const DeviceList list(Context);
    if (!list.Listed()) return UsbStatus::Failed;
    // The strings the kernel keeps, so that a device need not be opened to be named.
    const std::vector<UsbDeviceInfo> known = SysfsUsbDevices(SysfsRoot);
    for (ssize_t i = 0; i < list.Size(); ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
        if (descriptor.idVendor != vendorId || descriptor.idProduct != productId) continue;
        UsbDeviceInfo info;
        info.Bus = libusb_get_bus_number(list[i]);
        info.PortPath = PortPathOf(list[i]);
        info.VendorId = descriptor.idVendor;
        info.ProductId = descriptor.idProduct;
        info.SerialIndex = descriptor.iSerialNumber;
        if (info.PortPath.empty()) continue;  // a root hub
        bool found = false;
        for (const UsbDeviceInfo& kept : known) {
            if (kept.Bus != info.Bus || kept.PortPath != info.PortPath) continue;
            info.Manufacturer = kept.Manufacturer;
            info.Product = kept.Product;
            info.Serial = kept.Serial;
            found = true;
        }
        if (!found) {
            // Only the descriptors are read; nothing is claimed.
            libusb_device_handle* handle = nullptr;
            if (libusb_open(list[i], &handle) == LIBUSB_SUCCESS) {
                info.Manufacturer = StringOf(handle, descriptor.iManufacturer);
                info.Product = StringOf(handle, descriptor.iProduct);
                info.Serial = StringOf(handle, descriptor.iSerialNumber);
                libusb_close(handle);
            }
        }
        devices.push_back(std::move(info));
    }
    return UsbStatus::Done;
}

UsbStatus LibUsbCalls::Open(const UsbDeviceInfo& device) {
    if (Handle || !Context) return UsbStatus::Failed;
    const DeviceList list(Context);
    if (!list.Listed()) return UsbStatus::Failed;
    for (ssize_t i = 0; i < list.Size(); ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_bus_number(list[i]) != device.Bus || PortPathOf(list[i]) != device.PortPath) continue;
        if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS ||
            descriptor.idVendor != device.VendorId || descriptor.idProduct != device.ProductId)
            return UsbStatus::NotFound;
        const UsbStatus status = UsbStatusOfLibUsbError(libusb_open(list[i], &Handle));
        if (status != UsbStatus::Done) Handle = nullptr;
        return status == UsbStatus::Gone ? UsbStatus::NotFound : status;
    }
    return UsbStatus::NotFound;
}

UsbStatus LibUsbCalls::ReadString(std::uint8_t index, std::string& text) {
    text.clear();
    if (!Handle) return UsbStatus::Failed;
    if (index == 0) return UsbStatus::InvalidParam;
    unsigned char buffer[256];
    const int length = libusb_get_string_descriptor_ascii(Handle, index, buffer, static_cast<int>(sizeof buffer));
    if (length < 0) return UsbStatusOfLibUsbError(length);
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return UsbStatus::Done;
}

UsbStatus LibUsbCalls::Claim(int interfaceNumber) {
    if (!Handle) return UsbStatus::Failed;
    return UsbStatusOfLibUsbError(libusb_claim_interface(Handle, interfaceNumber));
}

void LibUsbCalls::Release(int interfaceNumber) {
    if (Handle) libusb_release_interface(Handle, interfaceNumber);
}

UsbTransfer LibUsbCalls::Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs) {
    if (!Handle) return {UsbStatus::Failed, 0};
    const int result = libusb_control_transfer(Handle, setup.RequestType, setup.Request, setup.Value, setup.Index,
                                               data, setup.Length, timeoutMs);
    if (result < 0) return {UsbStatusOfLibUsbError(result), 0};
    return {UsbStatus::Done, result};
}

void LibUsbCalls::Close() {
    if (Handle) libusb_close(Handle);
    Handle = nullptr;
}

UsbCallsFactory LibUsbCallsFactory() {
    return [] { return std::make_unique<LibUsbCalls>(); };
}
