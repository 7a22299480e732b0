#include "UsbAspRig.h"

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"

TDeviceParams ShippedDevice(const std::string& name) {
    static const IniFile deviceIni(std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini");
    EXPECT_FALSE(deviceIni.ReadSection(name).empty()) << name << " missing from Device.ini";
    return LoadDeviceSection(deviceIni, name);
}

UsbAspSession::UsbAspSession(const std::string& device)
    : Device(ShippedDevice(device)),
      Code(static_cast<std::size_t>(Device.CodeMemory), 0xFF),
      Data(static_cast<std::size_t>(Device.DataMemory), 0xFF),
      Session(Device, NoLayout, Code, Data, &Clock),
      Host(Session) {}

namespace {

ChipDescription CatalogueChip(const std::string& device) {
    std::optional<ChipDescription> chip = FindCatalogueChip(device);
    EXPECT_TRUE(chip.has_value()) << device << " missing from the chip catalogue";
    return chip.value_or(ChipDescription{});
}

}  // namespace

UsbAspRig::UsbAspRig(const std::string& device, UsbAspRelease release, const std::string& serial)
    : S(device),
      Chip(CatalogueChip(device), S.Clock),
      Firmware(Bus.AddUsbAsp(Chip, S.Clock, serial, "1.4", 1, release)),
      Channel(Bus.Calls(), &S.Device) {
    Chip.SetRules(DataSheetRules());
    Chip.SetUnusedFuseBitsReadOne(true);
}

UsbAspRig::~UsbAspRig() { Channel.Leave(); }

IspEntry UsbAspRig::Entry(int chipClockKHz, const std::string& port, int attempts) const {
    IspEntry entry;
    entry.Port = port;
    entry.Device = &S.Device;
    entry.ChipClockKHz = chipClockKHz;
    entry.Attempts = attempts;
    return entry;
}
