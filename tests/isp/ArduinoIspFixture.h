#pragma once
// An Arduino as ISP on the Simulator's board: the channel over the model of the sketch, a
// session and a host for it, and the device record of a shipped device.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ChannelDriver.h"
#include "chip/ChipHost.h"
#include "chip/ProgrammingSession.h"
#include "device/DeviceParams.h"
#include "device/FuseLayout.h"
#include "isp/ArduinoIsp.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/SimulatedArduinoIsp.h"

class ArduinoTestHost final : public ChipHost {
public:
    using ChipHost::ChipHost;
    std::string Port = ArduinoIspSimulatorPortName;
    std::string ComPortText() const override { return Port; }
    // A stop asked for after this many looks for one (nullopt: never).
    std::optional<int> StopAfterLooks;
    void ReceiveStopRequest() override {
        if (StopAfterLooks && (*StopAfterLooks)-- == 0) Session().RequestStop();
    }
};

inline TDeviceParams ShippedDevice(const std::string& name) {
    const IniFile deviceIni(std::filesystem::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini");
    return LoadDeviceSection(deviceIni, name);
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

class ArduinoIspTest : public ::testing::Test {
protected:
    // A board with the sketch for the device, and the channel to it at baud.
    void Make(const std::string& device, ArduinoBoardSetup setup = {}, int baud = ArduinoIsp::DefaultBaud) {
        DeviceName = device;
        Device = ShippedDevice(device);
        Port = std::make_unique<SimulatedArduinoIsp>(Clock, setup);
        BoardPtr = &Port->BoardFor(device, Device);
        Channel = std::make_unique<ArduinoIsp>(Device, Port->StreamsFor(device, Device), baud);
        Driver = std::make_unique<ChannelDriver>(*Channel, Device);
    }

    IspEntry Entry(int attempts = 4) const {
        IspEntry entry;
        entry.Port = Host.Port;
        entry.Device = &Device;
        entry.Attempts = attempts;
        return entry;
    }
    Outcome Enter(int attempts = 4) { return Channel->Enter(Host, Entry(attempts)); }

    ArduinoIspSketch& Board() { return *BoardPtr; }

    // What no test may ever do to the sketch: overrun its buffers or hang it.
    void TearDown() override {
        if (Channel) Channel->Close();
        if (BoardPtr == nullptr) return;
        EXPECT_EQ(Board().Counters().BufferOverruns, 0u);
        EXPECT_EQ(Board().Counters().ReceiveOverruns, 0u);
        EXPECT_EQ(Board().Counters().Hangs, 0u);
        EXPECT_FALSE(Board().IsOpen()) << "the port is let go";
    }

    VirtualClock Clock;
    std::string DeviceName;
    TDeviceParams Device;
    std::optional<FuseLayout> NoLayout;
    std::vector<std::uint8_t> CodeImage, DataImage;
    ProgrammingSession Session{Device, NoLayout, CodeImage, DataImage, &Clock};
    ArduinoTestHost Host{Session};
    std::unique_ptr<SimulatedArduinoIsp> Port;
    ArduinoIspSketch* BoardPtr = nullptr;
    std::unique_ptr<ArduinoIsp> Channel;
    std::unique_ptr<ChannelDriver> Driver;
};
