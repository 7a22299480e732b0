// Every command of the window and the command line on the simulated UPDI chip of every shipped
// UPDI part, through the commands and the programmer OpenProgrammer makes for the SerialUPDI
// kind, at a baud rate of the default UPDI clock and at one that needs it raised. A part of an NVM
// controller this program does not program (the AVR EA's) has every command refused in words,
// with nothing sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdiStation.h"
#include "chip/ChipAccess.h"
#include "commands/ChipChangesText.h"
#include "commands/Commands.h"
#include "commands/DeviceDetection.h"
#include "commands/FuseCommands.h"
#include "commands/OutcomeText.h"
#include "commands/SignatureAtStart.h"
#include "device/DeviceCatalogue.h"
#include "sim/UpdiWire.h"

namespace {

struct Part {
    std::string Device;
    int Baud;
};

std::vector<Part> EveryPartAtBothSpeeds()
{
    std::vector<Part> parts;
    for (const DeviceRecord& record : ShippedUpdiParts())
        for (int baud : {115200, 460800}) parts.push_back({record.Name, baud});
    return parts;
}

class UpdiCommands : public ::testing::TestWithParam<Part> {};

std::string Words(UpdiStation& station, const CommandOutcome& outcome)
{
    return OutcomeText(station, outcome, {});
}

TEST_P(UpdiCommands, EveryCommandOnTheSimulatedChip)
{
    const Part& part = GetParam();
    UpdiStation station(part.Device, part.Baud);
    const DeviceRecord& record = station.Record;
    UpdiVirtualChip& chip = station.Chip();
    const MemoryInfo& flash = *record.Find(Memory::Code);
    const MemoryInfo& eeprom = *record.Find(Memory::Data);

    if (record.Updi->NvmVersion == 3) {
        // Listed, and refused in words before anything reaches the chip.
        const CommandOutcome read = ReadCommand(station);
        EXPECT_EQ(read.Code, Outcome::NotSupported);
        EXPECT_NE(Words(station, read).find("version 3, the AVR EA"), std::string::npos) << Words(station, read);
        EXPECT_EQ(ProgramCommand(station).Code, Outcome::NotSupported);
        EXPECT_EQ(DeviceEraseCommand(station).Code, Outcome::NotSupported);
        EXPECT_FALSE(ReadChipFuses(station).Read);
        EXPECT_EQ(chip.Counters().Opens, 0u);
        return;
    }

    // Program: erase, blank check, code and EEPROM, verify (the default options); a blank page
    // in the middle of the code is left out after the erase.
    station.Code = UpdiPattern(flash.Size, flash.Size / 2, flash.Size + part.Baud);
    std::fill_n(station.Code.begin() + flash.PageSize, flash.PageSize, 0xFF);
    station.Data = UpdiPattern(eeprom.Size, eeprom.Size, 3);
    const CommandOutcome programmed = ProgramCommand(station);
    ASSERT_TRUE(programmed.Succeeded) << Words(station, programmed);
    EXPECT_EQ(OutcomeMessage(station, programmed, {}), "Program End (fuses left as they were)");
    EXPECT_EQ(chip.Flash(), station.Code);
    EXPECT_EQ(chip.Eeprom(), station.Data);
    // The UPDI clock is raised only where the rate needs it.
    EXPECT_EQ(chip.UpdiClockSelect(), part.Baud > 225000 ? updisim::Clock16MHz : updisim::Clock4MHz);

    EXPECT_TRUE(VerifyCommand(station).Succeeded);
    chip.Flash()[flash.Size / 3] ^= 0x10;
    EXPECT_EQ(VerifyCommand(station).Code, Outcome::VerifyMismatch);
    const std::vector<std::uint8_t> held = chip.Flash();

    // Read replaces the images with the chip's memories.
    std::fill(station.Code.begin(), station.Code.end(), 0x00);
    ASSERT_TRUE(ReadCommand(station).Succeeded);
    EXPECT_EQ(station.Code, held);
    EXPECT_EQ(station.Data, chip.Eeprom());

    EXPECT_EQ(BlankCheckCommand(station).Code, Outcome::BlankCheckFailed);
    ASSERT_TRUE(DeviceEraseCommand(station).Succeeded);
    EXPECT_TRUE(BlankCheckCommand(station).Succeeded);

    // The fuses by the record's list, each its factory value; one written by place, read back.
    const ChipFusesResult fuses = ReadChipFuses(station);
    ASSERT_TRUE(fuses.Read);
    ASSERT_EQ(fuses.Count, static_cast<int>(record.Fuses.size()));
    for (std::size_t k = 0; k < record.Fuses.size(); ++k)
        EXPECT_EQ(fuses.Bytes[k], *record.Fuses[k].Layout.FactoryValue) << record.Fuses[k].Name;
    const int osccfg = *record.FindFuse("OSCCFG");
    const FuseWriteResult written = WriteOneFuse(station, 0x01, osccfg);
    EXPECT_EQ(written.Outcome, FuseWriteOutcome::Written);
    EXPECT_EQ(written.ReadBack, 0x01);

    // lock 1 locks the chip, and its read-back is the lock; then the words say it, a read gives
    // no byte, and the erase unlocks it.
    const LockWriteResult lock = WriteLockLevel(station, 1);
    EXPECT_TRUE(lock.Taken);
    EXPECT_EQ(lock.Code, Outcome::Done);
    EXPECT_TRUE(chip.Locked());
    station.ForgetLastCommand();
    const CommandOutcome lockedRead = ReadCommand(station);
    EXPECT_EQ(lockedRead.Code, Outcome::ChipLocked);
    EXPECT_NE(Words(station, lockedRead).find("the chip is locked: only a chip erase reaches it, and that erases flash "
                                              "and EEPROM (the user row too unless EESAVE)"),
              std::string::npos);
    station.ForgetLastCommand();
    ASSERT_TRUE(DeviceEraseCommand(station).Succeeded) << DiagnosisMessage(station.LastLinkDiagnosis);
    EXPECT_FALSE(chip.Locked());
    EXPECT_TRUE(CheckSignatureAtStart(station, record.Signature).Accepted);

    EXPECT_FALSE(chip.IsOpen());
    EXPECT_FALSE(station.InProgMode);
    EXPECT_EQ(chip.Counters().Garbage, 0u);
}

std::string PartName(const ::testing::TestParamInfo<Part>& info)
{
    return info.param.Device + "_" + std::to_string(info.param.Baud);
}

INSTANTIATE_TEST_SUITE_P(ShippedParts, UpdiCommands, ::testing::ValuesIn(EveryPartAtBothSpeeds()), PartName);

// A detection finds each part by its signature row, whichever record was selected before (or
// none), through the programmer that reaches any UPDI part.
TEST(UpdiDetection, FindsEveryProgrammablePartBySignature)
{
    DeviceCatalogue catalogue;
    DeviceSource source;
    for (const DeviceRecord& record : ShippedUpdiParts()) source.Devices.push_back({record, {}, {}, {}});
    catalogue.AddBase(std::move(source));
    for (const char* device : {"ATtiny202", "ATtiny1614", "ATtiny3227", "ATmega4809", "AVR128DA28", "AVR64DD32"}) {
        UpdiStation station(device);
        station.Select(nullptr);
        EXPECT_TRUE(station.Session().Chip().Can().ReadSignature);
        EXPECT_FALSE(station.Session().Chip().Can().Erase);
        const DeviceDetection detection = DetectDevice(station, catalogue, "");
        ASSERT_EQ(detection.Code, Outcome::Done) << device << " " << DiagnosisMessage(station.LastLinkDiagnosis);
        EXPECT_EQ(detection.Devices, std::vector<std::string>{device});
        EXPECT_EQ(station.Chip().Counters().PageCommands, 0u);

        // A locked chip cannot tell its signature: that is said, not guessed.
        station.Chip().LockNow();
        station.ForgetLastCommand();
        const DeviceDetection locked = DetectDevice(station, catalogue, "");
        EXPECT_FALSE(locked.SignatureRead);
        EXPECT_EQ(locked.Code, Outcome::ChipLocked);
        EXPECT_EQ(station.LastLinkDiagnosis.Trouble, LinkTrouble::UpdiLocked);
    }
}

}  // namespace
