// FTDI adapters as the port list names them: recognisable, the same name for the same adapter,
// no two alike, and only chips that can bit-bang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/FtdiAdapters.h"
#include "line/FtdiLineBackend.h"
#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/VirtualTarget.h"
#include "tests/support/FakeFtdiBuses.h"

namespace {

FtdiUsbDevice Chip(std::uint16_t release, const std::string& serial, const std::string& portPath, int bus = 1) {
    FtdiUsbDevice device = FakeFtdiChip::Ft232r(serial, portPath);
    device.Release = release;
    device.Bus = bus;
    return device;
}

std::vector<std::string> Names(const std::vector<FtdiUsbDevice>& devices) {
    std::vector<std::string> names;
    for (const FtdiAdapter& adapter : FtdiAdapters(devices)) names.push_back(adapter.Name);
    return names;
}

TEST(FtdiAdapters, NamesTellTheChipAndTheSerialNumberOrElseTheSocket) {
    const struct {
        const char* Case;
        std::vector<FtdiUsbDevice> Devices;
        std::vector<std::string> Names;
    } cases[] = {
        {"serial number", {Chip(0x0600, "A12345", "1.4")}, {"FTDI FT232R A12345"}},
        {"none: the socket", {Chip(0x1000, "", "3", 2)}, {"FTDI FT-X at USB 2-3"}},
        {"only blanks and control characters count as none",
         {Chip(0x0600, " \t\x01", "1.2")}, {"FTDI FT232R at USB 1-1.2"}},
        {"stray characters dropped", {Chip(0x0900, " FT 9x\x7F", "2")}, {"FTDI FT232H FT9x"}},
        {"a channel each",
         {Chip(0x0700, "FT4ABC", "1")},
         {"FTDI FT2232H FT4ABC channel A", "FTDI FT2232H FT4ABC channel B"}},
        {"chips without synchronous bit-bang left out", {Chip(0x0400, "B1", "1"), Chip(0x0200, "A1", "2")}, {}},
        {"one serial number on two clones: told apart by socket",
         {Chip(0x0600, "A50285BI", "1.1"), Chip(0x0600, "a50285bi", "1.2"), Chip(0x0600, "A7", "1.3")},
         {"FTDI FT232R A50285BI at USB 1-1.1", "FTDI FT232R a50285bi at USB 1-1.2", "FTDI FT232R A7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Names(c.Devices), c.Names);
    }
}

TEST(FtdiAdapters, PortNamesComeFromTheBusesAndAreKnownByTheirPrefix) {
    VirtualClock clock;
    VirtualTarget target(*FindCatalogueChip("ATmega328P"), clock);
    FakeFtdiChip fake(target);
    FakeFtdiBuses buses{&fake};
    fake.Devices = {Chip(0x0600, "A12345", "1.4"), Chip(0x0800, "", "2")};
    const std::vector<std::string> names = FtdiAdapterPortNames(*buses.NewContext());
    EXPECT_EQ(names.size(), 5u);
    for (const std::string& name : names) EXPECT_TRUE(IsFtdiPortName(name)) << name;

    for (const char* other : {"/dev/ttyUSB0", "Simulator", "FTDI", "FTDIX", ""}) EXPECT_FALSE(IsFtdiPortName(other)) << other;
    EXPECT_TRUE(IsFtdiPortName("ftdi ft232r a1"));

    // Channel C of the FT4232H is opened as its third channel.
    FtdiLineBackend backend(buses.NewContext());
    ASSERT_TRUE(backend.Open("FTDI FT4232H at USB 1-2 channel C"));
    EXPECT_EQ(fake.OpenedChannel(), 2);
    backend.Close();

    // A clone saved by the name it had beside its twin is still found once the twin is gone.
    fake.Devices = {Chip(0x0600, "A50285BI", "1.2")};
    EXPECT_TRUE(backend.Open("FTDI FT232R A50285BI at USB 1-1.2"));
    backend.Close();
    EXPECT_FALSE(backend.Open("FTDI FT232R A50285BI at USB 1-1.3")) << "another socket is another adapter";
}

}  // namespace
