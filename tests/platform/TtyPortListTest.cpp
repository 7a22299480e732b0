// The serial ports found in a sysfs tree made for the test, laid out as the kernel lays it out:
// class/tty/<name> links to the device's tty folder, whose "device" links to the hardware and
// that one's "driver" to the driver bound to it.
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

    // A tty on hardware bound to driver; type "" writes no "type" attribute.
    void AddPort(const std::string& name, const std::string& driver, const std::string& type = "") {
        const fs::path hardware = Root() / "devices" / "platform" / (name + "-hw");
        const fs::path tty = hardware / "tty" / name;
        fs::create_directories(tty);
        fs::create_directories(Root() / "bus" / "drivers" / driver);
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

TEST(TtyPortListTest, ListsPortsOnHardwareAndLegacyPortsOnlyWhereAUartWasFound) {
    FakeSysfs sysfs;
    sysfs.AddVirtual("tty0");
    sysfs.AddVirtual("console");
    sysfs.AddVirtual("ptmx");
    sysfs.AddPort("ttyS0", "serial8250", "4");   // a 16550A answered
    sysfs.AddPort("ttyS1", "serial8250", "0");   // nothing at that address
    sysfs.AddPort("ttyS2", "serial8250");        // no type to tell: not counted
    sysfs.AddPort("ttyS3", "serial8250", "x");   // unreadable type: not counted
    sysfs.AddPort("ttyUSB0", "ftdi_sio");
    sysfs.AddPort("ttyACM0", "cdc_acm");
    sysfs.AddPort("ttyAMA0", "uart-pl011", "0"); // the type rule is the 8250 driver's alone
    EXPECT_EQ(SystemTtyPorts(sysfs.Root()),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB0"}));
}

TEST(TtyPortListTest, NoTreeNoPorts) {
    ScratchDirectory scratch;
    EXPECT_TRUE(SystemTtyPorts(scratch.Path() / "no-sys").empty());
    FakeSysfs sysfs;
    EXPECT_TRUE(SystemTtyPorts(sysfs.Root()).empty());
}

}  // namespace
