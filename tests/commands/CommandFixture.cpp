#include "CommandFixture.h"

#include <algorithm>
#include <random>

#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "line/SerialLine.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"

void CommandTest::SetUp()
{
    SetProgramClock(&Clock);
    // Only the virtual chip answers; every other port name cannot be opened. Never the tty.
    SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
        return port == "Simulator" ? Target.get() : nullptr;
    });
}

void CommandTest::TearDown()
{
    SerialLine.Close();
    SerialLine.SetBackendResolver([](const std::string&) -> LineBackend* { return nullptr; });
    SetProgramClock(nullptr);
    ReleaseImages();
}

void CommandTest::SelectDevice(const std::string& device, const std::string& chipName)
{
    const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    ASSERT_FALSE(deviceIni.ReadSection(device).empty()) << device << " missing from Device.ini";
    DeviceParams = LoadDeviceSection(deviceIni, device);
    AllocateImages();

    const auto chip = FindCatalogueChip(chipName.empty() ? device : chipName);
    ASSERT_TRUE(chip.has_value()) << "no catalogue chip " << chipName;
    Target = std::make_unique<VirtualTarget>(*chip, Clock);
}

void CommandTest::FillPattern(std::vector<std::uint8_t>& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (std::uint8_t& byte : image) {
        do
            byte = static_cast<std::uint8_t>(random());
        while (byte == 0xFF || byte == 0x7F || byte == 0x80);
    }
}

bool CommandTest::AllErased(const std::vector<std::uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::string Shown(const std::string& english)
{
    return "T(" + english + ")";
}
