// The serial ports found in sysfs trees made for the test, laid out as the kernel lays them out:
// class/tty/<name> links to the device's tty folder, whose "device" links to the hardware and
// that one's "driver" to the driver bound to it. A dev folder beside it holds the device nodes.
#include "platform/TtyPortList.h"

#include <gtest/gtest.h>

#include "tests/support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

class FakeSysfs {
public:
    FakeSysfs() {
        fs::create_directories(Root() / "class" / "tty");
        fs::create_directories(Root() / "devices" / "virtual" / "tty");
    }
    fs::path Root() const { return Scratch.Path() / "sys"; }
    fs::path Dev() const { return Scratch.Path() / "dev"; }

    // A tty on the hardware folder "device" (below devices/) bound to driver; type "" writes no
    // "type" attribute (a USB adapter's tty has none). withNode: its node in the dev folder.
    void AddPort(const std::string& name, const std::string& device, const std::string& driver,
                 const std::string& type = "", bool withNode = true) {
        if (withNode) {
            fs::create_directories(Dev());
            WriteText(Dev() / name, "");  // stands for the node: only its existence is looked at
        }
        const fs::path hardware = Root() / "devices" / device;
        const fs::path tty = hardware / "tty" / name;
        fs::create_directories(tty);
        fs::create_directories(Root() / "bus" / "drivers" / driver);
        // Ports of one device share its driver link.
        if (!fs::exists(hardware / "driver"))
            fs::create_directory_symlink(Root() / "bus" / "drivers" / driver, hardware / "driver");
        fs::create_directory_symlink(hardware, tty / "device");
        if (!type.empty()) WriteText(tty / "type", type + "\n");
        fs::create_directory_symlink(tty, Root() / "class" / "tty" / name);
    }
    // A tty with no hardware behind it (a console, a virtual terminal).
    void AddVirtual(const std::string& name) {
        const fs::path tty = Root() / "devices" / "virtual" / "tty" / name;
        fs::create_directories(tty);
        fs::create_directory_symlink(tty, Root() / "class" / "tty" / name);
    }

private:
    ScratchDirectory Scratch;
};

TEST(TtyPortListTest, ListsPortsOnHardwareAndSerialCorePortsOnlyWhereAUartWasFound) {
    FakeSysfs sysfs;
    sysfs.AddVirtual("tty0");
    sysfs.AddVirtual("console");
    sysfs.AddVirtual("ptmx");
    // Before Linux 6.5: the tty's device is the 8250 platform device.
    sysfs.AddPort("ttyS0", "platform/serial8250", "serial8250", "4");  // a 16550A answered
    sysfs.AddPort("ttyS1", "platform/serial8250", "serial8250", "0");  // nothing at that address
    // Since: a "port" of the serial-base bus below the UART's device.
    sysfs.AddPort("ttyS2", "platform/serial8250/serial8250:0/serial8250:0.2", "port", "4");
    sysfs.AddPort("ttyS3", "platform/serial8250/serial8250:0/serial8250:0.3", "port", "0");
    sysfs.AddPort("ttyS4", "pnp0/00:05/00:05:0/00:05:0.0", "port", "x");   // unreadable type
    sysfs.AddPort("ttyAMA0", "platform/fe201000.serial", "uart-pl011", "32");
    sysfs.AddPort("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
    sysfs.AddPort("ttyACM0", "pci0000:00/usb1/1-2/1-2:1.0", "cdc_acm");
    EXPECT_EQ(SystemTtyPorts(sysfs.Root(), sysfs.Dev()),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyUSB0"}));
}

// In a container sysfs shows the host's ports while /dev has nodes for few of them, or none.
TEST(TtyPortListTest, APortWithoutADeviceNodeIsNotListed) {
    FakeSysfs sysfs;
    sysfs.AddPort("ttyS0", "platform/serial8250", "serial8250", "4", /*withNode=*/false);
    sysfs.AddPort("ttyS1", "platform/serial8250", "serial8250", "4", /*withNode=*/true);
    sysfs.AddPort("ttyUSB0", "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio", "", /*withNode=*/false);
    EXPECT_EQ(SystemTtyPorts(sysfs.Root(), sysfs.Dev()), std::vector<std::string>{"/dev/ttyS1"});
    ScratchDirectory emptyDev;
    EXPECT_TRUE(SystemTtyPorts(sysfs.Root(), emptyDev.Path()).empty());
}

TEST(TtyPortListTest, NoTreeNoPorts) {
    ScratchDirectory scratch;
    EXPECT_TRUE(SystemTtyPorts(scratch.Path() / "no-sys").empty());
    FakeSysfs sysfs;
    EXPECT_TRUE(SystemTtyPorts(sysfs.Root(), sysfs.Dev()).empty());
}

}  // namespace
