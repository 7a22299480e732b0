// The USB devices read from sysfs trees made for the test, laid out as the kernel lays them out
// under bus/usb/devices: a folder a device ("1-1.4"), with its IDs, strings, bus number and port
// path as attributes, beside root hubs ("usb1") and interfaces ("1-1.4:1.0"), which are no
// devices to name. Nothing is opened.
#include "usb/SysfsUsbDevices.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchDirectory.h"
#include "usb/UsbAspPorts.h"

namespace {

namespace fs = std::filesystem;

class FakeUsbSysfs {
public:
    fs::path Root() const { return Scratch.Path() / "sys"; }
    fs::path Devices() const { return Root() / "bus" / "usb" / "devices"; }

    // A device folder with the attributes given (empty values are left out, as the kernel leaves
    // out a string the device does not have).
    void Add(const std::string& folder, const std::string& busnum, const std::string& devpath, const std::string& vendor,
             const std::string& product, const std::string& manufacturer = "", const std::string& productName = "",
             const std::string& serial = "") {
        const fs::path device = Devices() / folder;
        fs::create_directories(device);
        const auto write = [&](const char* name, const std::string& value) {
            if (!value.empty()) WriteText(device / name, value + "\n");
        };
        write("busnum", busnum);
        write("devpath", devpath);
        write("idVendor", vendor);
        write("idProduct", product);
        write("manufacturer", manufacturer);
        write("product", productName);
        write("serial", serial);
    }
    void AddUsbAsp(const std::string& busPath, const std::string& serial = "") {
        const std::size_t dash = busPath.find('-');
        Add(busPath, busPath.substr(0, dash), busPath.substr(dash + 1), "16c0", "05dc", "www.fischl.de", "USBasp", serial);
    }

private:
    ScratchDirectory Scratch;
};

TEST(SysfsUsbDevicesTest, ListsDevicesWithTheirIdsAndStringsAndLeavesOutHubsAndInterfaces) {
    FakeUsbSysfs sysfs;
    sysfs.Add("usb1", "1", "0", "1d6b", "0002", "Linux Foundation", "EHCI Host Controller");
    sysfs.AddUsbAsp("1-1.4");
    sysfs.Add("1-1.4:1.0", "", "", "", "");  // its interface: no IDs of its own
    sysfs.AddUsbAsp("3-2", "A1B2");
    sysfs.Add("1-1.2", "1", "1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A12345");
    sysfs.Add("2-1", "2", "1", "zz", "05dc");  // an ID that is not a number

    const std::vector<UsbDeviceInfo> devices = SysfsUsbDevices(sysfs.Root());
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].BusPath(), "1-1.2");
    EXPECT_EQ(devices[0].VendorId, 0x0403);
    EXPECT_EQ(devices[0].Serial, "A12345");
    EXPECT_EQ(devices[1].BusPath(), "1-1.4");
    EXPECT_EQ(devices[1].VendorId, 0x16C0);
    EXPECT_EQ(devices[1].ProductId, 0x05DC);
    EXPECT_EQ(devices[1].Manufacturer, "www.fischl.de");
    EXPECT_EQ(devices[1].Product, "USBasp");
    EXPECT_EQ(devices[1].Serial, "");
    EXPECT_EQ(devices[2].BusPath(), "3-2");
    EXPECT_EQ(devices[2].Serial, "A1B2");

    EXPECT_EQ(UsbAspPortNames(sysfs.Root()), (std::vector<std::string>{"USBasp at USB 1-1.4", "USBasp A1B2"}));
}

TEST(SysfsUsbDevicesTest, AMissingTreeListsNothing) {
    FakeUsbSysfs sysfs;
    EXPECT_TRUE(SysfsUsbDevices(sysfs.Root()).empty());
    EXPECT_TRUE(UsbAspPortNames(sysfs.Root()).empty());
}

}  // namespace
