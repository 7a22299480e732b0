#include "sim/SimulatedUsbBus.h"

#include "usb/UsbAspProtocol.h"

namespace {

constexpr std::uint8_t ManufacturerIndex = 1;
constexpr std::uint8_t ProductIndex = 2;
constexpr std::uint8_t SerialIndex = 3;

}  // namespace

class SimulatedUsbCalls final : public UsbCalls {
public:
    SimulatedUsbCalls(SimulatedUsbBus& bus, int caller) : Bus(bus), Caller(caller) {}
    ~SimulatedUsbCalls() override { Close(); }

    UsbStatus List(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbDeviceInfo>& devices) override {
        std::lock_guard<std::mutex> hold(Bus.Lock);
        devices.clear();
        for (const auto& device : Bus.Devices)
            if (device->Present() && device->Info.VendorId == vendorId && device->Info.ProductId == productId)
                devices.push_back(device->Info);
        return UsbStatus::Done;
    }

    UsbStatus Open(const UsbDeviceInfo& wanted) override {
        std::lock_guard<std::mutex> hold(Bus.Lock);
        if (Opened) return UsbStatus::Failed;
        for (const auto& device : Bus.Devices) {
            if (!device->Present() || device->Info.Bus != wanted.Bus || device->Info.PortPath != wanted.PortPath)
                continue;
            if (device->Info.VendorId != wanted.VendorId || device->Info.ProductId != wanted.ProductId)
                return UsbStatus::NotFound;
            if (!device->Permitted) return UsbStatus::Denied;
            Opened = device.get();
            ++Opened->Opens;
            return UsbStatus::Done;
        }
        return UsbStatus::NotFound;
    }

    UsbStatus ReadString(std::uint8_t index, std::string& text) override {
        std::lock_guard<std::mutex> hold(Bus.Lock);
        text.clear();
        if (!Opened) return UsbStatus::Failed;
        if (!Opened->Present()) return UsbStatus::Gone;
        if (index == 0) return UsbStatus::InvalidParam;
        const UsbDeviceInfo& info = Opened->Info;
        if (index == ManufacturerIndex) text = info.Manufacturer;
        else if (index == ProductIndex) text = info.Product;
        else if (index == SerialIndex && !info.Serial.empty()) text = info.Serial;
        else return UsbStatus::Stalled;  // the device refuses a descriptor it does not have
        return UsbStatus::Done;
    }

    UsbStatus Claim(int interfaceNumber) override {
        std::lock_guard<std::mutex> hold(Bus.Lock);
        if (!Opened) return UsbStatus::Failed;
        if (!Opened->Present()) return UsbStatus::Gone;
        if (interfaceNumber != 0) return UsbStatus::NotFound;  // the USBasp has one interface
        if (Opened->HeldElsewhere || (Opened->ClaimedBy != 0 && Opened->ClaimedBy != Caller)) return UsbStatus::Busy;
        Opened->ClaimedBy = Caller;
        return UsbStatus::Done;
    }

    void Release(int /*interfaceNumber*/) override {
        std::lock_guard<std::mutex> hold(Bus.Lock);
        if (Opened && Opened->ClaimedBy == Caller) Opened->ClaimedBy = 0;
    }

    UsbTransfer Control(const UsbSetup& setup, std::uint8_t* data, unsigned timeoutMs) override {
        UsbAspFirmware* firmware = nullptr;
        {
            std::lock_guard<std::mutex> hold(Bus.Lock);
            if (!Opened) return {UsbStatus::Failed, 0};
            if (!Opened->Present()) return {UsbStatus::Gone, 0};
            if (setup.Length > UsbMaxControlBytes) return {UsbStatus::InvalidParam, 0};
            if (setup.Length > 0 && data == nullptr) return {UsbStatus::InvalidParam, 0};
            firmware = Opened->Firmware.get();
        }
        // The firmware takes vendor requests to the device; anything else it does not know.
        if (!firmware || (setup.RequestType & 0x7F) != UsbVendorToDevice) return {UsbStatus::Stalled, 0};
        // One program talks to its own device: the firmware is not shared while it works.
        return firmware->Control(setup, data, timeoutMs);
    }

    void Close() override {
        std::lock_guard<std::mutex> hold(Bus.Lock);
        if (!Opened) return;
        if (Opened->ClaimedBy == Caller) Opened->ClaimedBy = 0;
        --Opened->Opens;
        Opened = nullptr;
    }

private:
    SimulatedUsbBus& Bus;
    const int Caller;
    SimulatedUsbBus::Device* Opened = nullptr;
};

SimulatedUsbBus::SimulatedUsbBus() = default;
SimulatedUsbBus::~SimulatedUsbBus() = default;

UsbAspFirmware& SimulatedUsbBus::AddUsbAsp(LineBackend& target, Clock& clock, const std::string& serial,
                                           const std::string& portPath, int bus, UsbAspRelease release) {
    std::lock_guard<std::mutex> hold(Lock);
    auto device = std::make_unique<Device>();
    device->Info.Bus = bus;
    device->Info.PortPath = portPath;
    device->Info.VendorId = UsbAspVendorId;
    device->Info.ProductId = UsbAspProductId;
    device->Info.Manufacturer = UsbAspManufacturer;
    device->Info.Product = UsbAspProductName;
    device->Info.Serial = serial;
    device->Info.SerialIndex = serial.empty() ? 0 : SerialIndex;
    device->Firmware = std::make_unique<UsbAspFirmware>(target, clock, release);
    UsbAspFirmware& firmware = *device->Firmware;
    Devices.push_back(std::move(device));
    return firmware;
}

void SimulatedUsbBus::PullOut(std::size_t index) {
    std::lock_guard<std::mutex> hold(Lock);
    Devices.at(index)->PulledOut = true;
}

SimulatedUsbBus::Device& SimulatedUsbBus::AddOtherDevice(const std::string& manufacturer, const std::string& product,
                                                         const std::string& portPath, int bus) {
    std::lock_guard<std::mutex> hold(Lock);
    auto device = std::make_unique<Device>();
    device->Info.Bus = bus;
    device->Info.PortPath = portPath;
    device->Info.VendorId = UsbAspVendorId;
    device->Info.ProductId = UsbAspProductId;
    device->Info.Manufacturer = manufacturer;
    device->Info.Product = product;
    Devices.push_back(std::move(device));
    return *Devices.back();
}

int SimulatedUsbBus::OpenDevices() const {
    std::lock_guard<std::mutex> hold(Lock);
    int open = 0;
    for (const auto& device : Devices) open += device->Opens;
    return open;
}

UsbCallsFactory SimulatedUsbBus::Calls() {
    return [this]() -> std::unique_ptr<UsbCalls> {
        int caller = 0;
        {
            std::lock_guard<std::mutex> hold(Lock);
            caller = NextCaller++;
        }
        return std::make_unique<SimulatedUsbCalls>(*this, caller);
    };
}
