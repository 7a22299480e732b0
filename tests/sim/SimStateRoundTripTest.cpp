// Every state file the simulator writes is one it reads back as the same chip: each chip of the
// catalogue, each shipped device modelled on its Device.ini record, erased or with every byte,
// fuse and lock bit in use. A file the writer made and the reader refuses would lose the chip
// for good: every later run says it is no state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/DeviceParams.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimStateFile.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ShippedDevices.h"

namespace {

namespace fs = std::filesystem;

// What the chip holds, each way it can differ.
enum class Contents { Erased, EveryByte, SomeBlocks };

void Fill(VirtualTarget& chip, Contents contents) {
    if (contents == Contents::Erased) return;
    for (std::size_t i = 0; i < chip.Flash().size(); ++i)
        if (contents == Contents::EveryByte || i % 97 == 0) chip.Flash()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < chip.Eeprom().size(); ++i)
        if (contents == Contents::EveryByte || i % 33 == 0) chip.Eeprom()[i] = static_cast<std::uint8_t>(i * 3);
    // The values at the ends of a byte's range, and each fuse different.
    chip.Fuses() = contents == Contents::EveryByte ? std::array<std::uint8_t, 3>{0x00, 0x00, 0x00}
                                                   : std::array<std::uint8_t, 3>{0x62, 0xD9, 0xFE};
    chip.LockBits() = contents == Contents::EveryByte ? 0x00 : 0xFC;
}

struct Kept {
    std::string Name;
    std::array<std::uint8_t, 3> Signature;
    std::vector<std::uint8_t> Flash, Eeprom;
    std::array<std::uint8_t, 3> Fuses;
    std::uint8_t Lock;
    bool operator==(const Kept&) const = default;
};

Kept WhatIsKept(const VirtualTarget& chip) {
    return {chip.Chip().Name, chip.Chip().Signature, chip.Flash(), chip.Eeprom(), chip.Fuses(), chip.LockBits()};
}

// Saves the chip the port hands out for name and params, loads the file into a new port and
// checks that the chip is the same, and that saving it again writes the same file. A chip whose
// name the file cannot give back (the built-in record has none) is not written at all: no file
// is better than one that no run can read.
void ExpectReadBack(const std::string& name, const TDeviceParams& params, Contents contents) {
    SCOPED_TRACE("\"" + name + "\" contents " + std::to_string(static_cast<int>(contents)));
    VirtualClock clock;
    ScratchDirectory scratch;
    const fs::path file = scratch.File("chip.state");
    SimulatorPort writer(clock);
    VirtualTarget& chip = writer.TargetFor(name, params);
    Fill(chip, contents);
    if (!writer.SaveState(file)) {
        EXPECT_FALSE(IsKeepableChipName(name)) << "a chip the file can keep was not written";
        EXPECT_FALSE(fs::exists(file));
        return;
    }

    SimulatorPort reader(clock);
    ASSERT_TRUE(reader.LoadState(file)) << "the writer made a file the reader refuses:\n"
                                        << ReadText(file).substr(0, 400);
    ASSERT_NE(reader.KeptChip(), nullptr);
    EXPECT_TRUE(WhatIsKept(*reader.KeptChip()) == WhatIsKept(chip));
    ASSERT_TRUE(reader.SaveState(scratch.File("again.state")));
    EXPECT_EQ(ReadText(scratch.File("again.state")), ReadText(file));
}

const Contents AllContents[] = {Contents::Erased, Contents::EveryByte, Contents::SomeBlocks};

TEST(SimStateRoundTrip, EveryCatalogueChip) {
    for (const ChipDescription& chip : CatalogueChips())
        for (const Contents contents : AllContents) ExpectReadBack(chip.Name, DeviceParams, contents);
}

// A device the catalogue lacks is modelled on its record, and the record goes into the file:
// every shipped record under a name the catalogue does not know, the names a Device.ini section
// may have, and the built-in record with no name at all (what a detection starts from).
TEST(SimStateRoundTrip, EveryShippedDeviceModelledOnItsRecord) {
    const IniFile deviceIni(fs::path(PELORIX_SOURCE_DIR) / "resources" / "Device.ini");
    for (const std::string& device : ShippedDeviceNames()) {
        const TDeviceParams params = LoadDeviceSection(deviceIni, device);
        for (const Contents contents : AllContents) ExpectReadBack("Modelled " + device, params, contents);
    }
    const TDeviceParams atmega328p = LoadDeviceSection(deviceIni, "ATmega328P");
    for (const std::string name : {"x", "My chip  (rev. B)", "Ger\xC3\xA4t", "bytes \xFF\xFE", "end", "chip",
                                   " leading", "trailing\t", "two\nlines"})
        ExpectReadBack(name, atmega328p, Contents::SomeBlocks);
    for (const Contents contents : AllContents) ExpectReadBack("", TDeviceParams{}, contents);
}

}  // namespace
