#include <gtest/gtest.h>

#include "tests/support/ScratchDirectory.h"
#include "updi/AdapterLatency.h"

namespace {

TEST(AdapterLatency, ReadFromSysfsAndAdvisedWhenHigh)
{
    ScratchDirectory sysfs;
    const auto device = sysfs.Path() / "bus" / "usb-serial" / "devices" / "ttyUSB0";
    std::filesystem::create_directories(device);
    WriteText(device / "latency_timer", "16\n");
    const auto latency = AdapterLatencyTimerMs("/dev/ttyUSB0", sysfs.Path());
    ASSERT_TRUE(latency);
    EXPECT_EQ(*latency, 16);
    const std::string advice = LatencyTimerAdvice("/dev/ttyUSB0", *latency);
    EXPECT_NE(advice.find("16 ms"), std::string::npos);
    EXPECT_NE(advice.find("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"), std::string::npos);
    EXPECT_TRUE(LatencyTimerAdvice("/dev/ttyUSB0", 1).empty());

    // Ports without the file (not FTDI, simulated) and files that are not a number say nothing.
    EXPECT_FALSE(AdapterLatencyTimerMs("/dev/ttyACM0", sysfs.Path()));
    EXPECT_FALSE(AdapterLatencyTimerMs("SerialUPDI (simulated)", sysfs.Path()));
    WriteText(device / "latency_timer", "fast");
    EXPECT_FALSE(AdapterLatencyTimerMs("/dev/ttyUSB0", sysfs.Path()));
}

}  // namespace
