// How USBasps are named in the port list and chosen by a port name.
#include "usb/UsbAspPorts.h"

#include <gtest/gtest.h>

namespace {

UsbDeviceInfo UsbAsp(const std::string& portPath, const std::string& serial = "", int bus = 1) {
    UsbDeviceInfo device;
    device.Bus = bus;
    device.PortPath = portPath;
    device.VendorId = 0x16C0;
    device.ProductId = 0x05DC;
    device.Manufacturer = "www.fischl.de";
    device.Product = "USBasp";
    device.Serial = serial;
    return device;
}

std::vector<std::string> Names(const std::vector<UsbDeviceInfo>& devices) {
    std::vector<std::string> names;
    for (const UsbAspPort& port : UsbAspPorts(devices)) names.push_back(port.Name);
    return names;
}

TEST(UsbAspPortsTest, EachIsNamedBySerialNumberOrByItsSocket) {
    UsbDeviceInfo other = UsbAsp("1.7", "X");
    other.Product = "PowerSwitch";  // another device of the shared IDs
    UsbDeviceInfo ftdi = UsbAsp("1.8");
    ftdi.VendorId = 0x0403;
    EXPECT_EQ(Names({UsbAsp("1.4"), UsbAsp("2", "A1B2", 3), other, ftdi, UsbAsp("1.5", " \t")}),
              (std::vector<std::string>{"USBasp at USB 1-1.4", "USBasp A1B2", "USBasp at USB 1-1.5"}));
}

TEST(UsbAspPortsTest, ClonesSharingASerialNumberAreNamedByTheirSocketsToo) {
    const std::vector<UsbAspPort> ports = UsbAspPorts({UsbAsp("1.2", "0001"), UsbAsp("1.3", "0001"), UsbAsp("1.4", "0002")});
    EXPECT_EQ(Names({UsbAsp("1.2", "0001"), UsbAsp("1.3", "0001"), UsbAsp("1.4", "0002")}),
              (std::vector<std::string>{"USBasp 0001 at USB 1-1.2", "USBasp 0001 at USB 1-1.3", "USBasp 0002"}));
    // The plain name saved while it was alone is the name of both; the socket's name finds one.
    EXPECT_TRUE(ports[0].IsNamed("USBasp 0001"));
    EXPECT_TRUE(ports[1].IsNamed("USBasp 0001"));
    EXPECT_EQ(ChooseUsbAsp("USBasp 0001", ports).Failure, UsbAspOpenFailure::Several);
    EXPECT_TRUE(ports[2].IsNamed("usbasp 0002 at usb 1-1.4"));
}

struct ChoiceCase {
    std::string PortName;
    std::vector<UsbDeviceInfo> Devices;
    UsbAspOpenFailure Failure;
    std::string Chosen;  // the name of the one chosen
};

TEST(UsbAspPortsTest, APortNameChoosesOneOrSaysWhyNot) {
    const std::vector<UsbDeviceInfo> two = {UsbAsp("1.2", "A1"), UsbAsp("1.3")};
    const std::vector<UsbDeviceInfo> shared = {UsbAsp("1.2", "S"), UsbAsp("1.3", "S")};
    const ChoiceCase cases[] = {
        {"usb", {UsbAsp("1.2")}, UsbAspOpenFailure::None, "USBasp at USB 1-1.2"},
        {"USB", {UsbAsp("1.2", "A1")}, UsbAspOpenFailure::None, "USBasp A1"},
        {"usb", {}, UsbAspOpenFailure::NoneFound, ""},
        {"usb", two, UsbAspOpenFailure::Several, ""},
        {"usb:A1", two, UsbAspOpenFailure::None, "USBasp A1"},
        {"usb:a1", two, UsbAspOpenFailure::None, "USBasp A1"},
        {"usb:1-1.3", two, UsbAspOpenFailure::None, "USBasp at USB 1-1.3"},
        {"USBasp at USB 1-1.3", two, UsbAspOpenFailure::None, "USBasp at USB 1-1.3"},
        {"usbasp a1", two, UsbAspOpenFailure::None, "USBasp A1"},
        {"usb:B2", two, UsbAspOpenFailure::NotFound, ""},
        {"usb:B2", {}, UsbAspOpenFailure::NotFound, ""},
        {"USBasp at USB 1-1.9", two, UsbAspOpenFailure::NotFound, ""},
        // A shared serial number names neither; the socket does.
        {"usb:S", shared, UsbAspOpenFailure::Several, ""},
        {"USBasp S at USB 1-1.3", shared, UsbAspOpenFailure::None, "USBasp S at USB 1-1.3"},
    };
    for (const ChoiceCase& c : cases) {
        const UsbAspChoice choice = ChooseUsbAsp(c.PortName, UsbAspPorts(c.Devices));
        EXPECT_EQ(choice.Failure, c.Failure) << c.PortName;
        EXPECT_EQ(choice.Port ? choice.Port->Name : "", c.Chosen) << c.PortName;
    }
    EXPECT_EQ(ChooseUsbAsp("usb", UsbAspPorts(two)).Names,
              (std::vector<std::string>{"USBasp A1", "USBasp at USB 1-1.3"}));
}

TEST(UsbAspPortsTest, NamesThatCanOnlyMeanAUsbAsp) {
    for (const char* name : {"usb", "USB", "usb:A1", "usb:1-1.4", "USBasp A1", "usbasp at USB 1-1.4"})
        EXPECT_TRUE(IsUsbAspPortName(name)) << name;
    for (const char* name : {"/dev/ttyUSB0", "usb:", "USBasp ", "USBasp", "FTDI FT232R A1", "Simulator", "usbasp"})
        EXPECT_FALSE(IsUsbAspPortName(name)) << name;
}

}  // namespace
