#pragma once
// The libusb-1.0 calls a USB programmer makes, behind one interface, so that tests put a model of
// the programmer's firmware behind it and never touch USB. Each object is one library context of
// its own and serves one opened device at a time: every programmer of every session gets an
// object of its own from a factory (UsbCallsFactory), never a shared one.
//
// Library errors are told as UsbStatus, mapped where the library is called: what a message to the
// user needs (no device, permission denied, held by another program, unplugged) and little more.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What came of a call.
enum class UsbStatus {
    Done,
    NotFound,      // no such device on the buses (LIBUSB_ERROR_NOT_FOUND, or NO_DEVICE at open)
    Denied,        // the device node is not open to this user (LIBUSB_ERROR_ACCESS: EACCES)
    Busy,          // another program has claimed the interface (LIBUSB_ERROR_BUSY)
    Gone,          // the device went away during a call (LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_IO)
    TimedOut,      // the transfer did not complete within its timeout (LIBUSB_ERROR_TIMEOUT)
    Stalled,       // the device refused the request (LIBUSB_ERROR_PIPE)
    InvalidParam,  // the call cannot be made as asked (LIBUSB_ERROR_INVALID_PARAM), nothing was sent
    Failed,        // any other error, or a call that needs an open device made without one
};

// One device on the buses, as it is found without claiming it. Strings are empty where the device
// has none (the original USBasp firmware has no serial number).
struct UsbDeviceInfo {
    int Bus = 0;
    // The ports from the root hub down to the device ("1.4"): the socket it is plugged into.
    std::string PortPath;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Manufacturer;
    std::string Product;
    std::string Serial;
    // The string descriptor index of the serial number (iSerialNumber); 0 for none.
    std::uint8_t SerialIndex = 0;

    // "1-1.4": the bus and the socket, as sysfs names the device.
    std::string BusPath() const { return std::to_string(Bus) + "-" + PortPath; }
};

// A control transfer's setup packet. The direction bit of RequestType says which way the data
// stage goes: device to host (UsbDirectionIn) or host to device.
struct UsbSetup {
    std::uint8_t RequestType = 0;
    std::uint8_t Request = 0;
    std::uint16_t Value = 0;
    std::uint16_t Index = 0;
    std::uint16_t Length = 0;
};

inline constexpr std::uint8_t UsbDirectionIn = 0x80;
inline constexpr std::uint8_t UsbVendorToDevice = 0x40;  // vendor request, recipient the device

// The outcome of a control transfer and the bytes of its data stage that were moved.
struct UsbTransfer {
    UsbStatus Status = UsbStatus::Done;
    int Bytes = 0;
    bool Ok() const { return Status == UsbStatus::Done; }
};

// The kernel's usbfs takes no control transfer with a data stage larger than a page.
inline constexpr int UsbMaxControlBytes = 4096;

class UsbCalls {
public:
    virtual ~UsbCalls() = default;

    // The devices of that vendor and product on the buses, none of them claimed, with their
    // manufacturer, product and serial strings (read where the system keeps them; a device whose
    // strings the system does not keep is opened to read its string descriptors, and closed).
    // Failed when the buses cannot be listed.
    virtual UsbStatus List(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) = 0;
    // Opens the device at that bus and socket (with that vendor and product): NotFound when none
    // is there now, Denied when this user may not open it. One device at a time: Failed while one
    // is open.
    virtual UsbStatus Open(const UsbDeviceInfo& device) = 0;
    // libusb_get_string_descriptor_ascii on the open device; index 0 is no string (InvalidParam).
    virtual UsbStatus ReadString(std::uint8_t index, std::string& text) = 0;
    // libusb_claim_interface / libusb_release_interface on the open device: Busy while another
    // program holds the interface.
    virtual UsbStatus Claim(int interfaceNumber) = 0;
    virtual void Release(int interfaceNumber) = 0;
    // libusb_control_transfer on the open device: setup.Length bytes into or out of data (by the
    // direction bit), within timeoutMs. Bytes: what the data stage moved (a device may answer an
    // IN request with fewer bytes than asked).
    virtual UsbTransfer Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs) = 0;
    // libusb_close of the open device (claims end with it); safe to call when none is open.
    virtual void Close() = 0;
};

// Makes the calls of one programmer of one session: the real libusb calls, or a test's model.
using UsbCallsFactory = std::function<std::unique_ptr<UsbCalls>()>;
