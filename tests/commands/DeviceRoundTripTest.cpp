// A full default Program, then Verify, then Read, on one device of each writing style: flash
// pages with EEPROM pages (ATmega328P), everything byte by byte (AT90S2313), flash pages with
// EEPROM bytes (ATmega8) and flash beyond 128 KiB with the extended address (ATmega2560).
#include "CommandFixture.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"

namespace {

class DeviceRoundTripTest : public CommandTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeviceRoundTripTest, ProgramVerifyReadGivesBackTheImages)
{
    SelectDevice(GetParam());
    FillPattern(CodeBuffer, 31);
    FillPattern(DataBuffer, 32);
    // Erased stretches, so the skipping of blank bytes and pages is part of the run.
    std::fill(CodeBuffer.begin() + 512, CodeBuffer.begin() + 1024, 0xFF);
    std::fill(DataBuffer.begin() + 16, DataBuffer.begin() + 32, 0xFF);
    // The values an AT90S chip answers while it writes an EEPROM byte, each followed by another
    // byte: polling for them cannot tell the write has ended, so the next write must still wait.
    DataBuffer[40] = 0x80;
    DataBuffer[42] = 0x7F;
    // Something on the chip already, which the erase must remove.
    FillPattern(Chip().Flash(), 33);
    const auto code = CodeBuffer;
    const auto data = DataBuffer;

    const CommandOutcome programmed = ProgramCommand(Host);
    EXPECT_EQ(programmed.Message, "Program End");
    EXPECT_EQ(Chip().Flash(), code);
    EXPECT_EQ(Chip().Eeprom(), data);
    EXPECT_EQ(Chip().Counters().LostWrites, 0u) << "a write was sent while the chip was busy";

    EXPECT_EQ(VerifyCommand(Host).Message, "Verify OK");

    ClearImages(0);
    const CommandOutcome read = ReadCommand(Host);
    EXPECT_TRUE(read.Succeeded);
    EXPECT_TRUE(read.ImagesChanged);
    EXPECT_EQ(CodeBuffer, code);
    EXPECT_EQ(DataBuffer, data);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceRoundTripTest,
                         ::testing::Values("ATmega328P", "AT90S2313", "ATmega8", "ATmega2560"));

}  // namespace
