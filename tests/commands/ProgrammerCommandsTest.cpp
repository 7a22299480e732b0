// Every command on every shipped device through the simulated USBasp and the simulated Arduino
// as ISP, as the window and pelorix-cli reach them: OpenProgrammer on the simulated programmers'
// ports, the commands through the session's chip access, in the classic sequence and with fast
// transfers. The default Program (signature, erase, blank check, both memories written whole,
// verify), then Read, Verify, Blank Check, the fuses with the guard and the read-back, the lock
// bits, Detect and Device Erase. Afterwards the programmer has let go of the chip, and the chip
// lost no write to a busy period.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "CommandFixture.h"
#include "chip/OpenProgrammer.h"
#include "chip/SessionFuses.h"
#include "chip/SimulatedProgrammers.h"
#include "commands/DeviceDetection.h"
#include "commands/FuseCommands.h"
#include "commands/OutcomeText.h"
#include "commands/ReadBack.h"
#include "device/DeviceFiles.h"
#include "device/DeviceInstructions.h"
#include "device/DeviceParams.h"
#include "device/MemoryImages.h"
#include "device/SelectedFuseLayout.h"
#include "sim/ArduinoIspSketch.h"
#include "sim/SimulatedArduinoIsp.h"
#include "sim/SimulatedUsbAspPort.h"
#include "sim/SimulatorPort.h"
#include "sim/UsbAspFirmware.h"
#include "tests/support/ShippedDevices.h"

namespace {

const DeviceCatalogue& ShippedCatalogue() {
    static const DeviceCatalogue catalogue = [] {
        DeviceFilePlaces places;
        places.DeviceFile = std::string(PELORIX_SOURCE_DIR) + "/resources/Device.ini";
        return LoadDeviceCatalogue(places);
    }();
    return catalogue;
}

class ProgrammerCommandsTest : public CommandTest {
public:
    // The device selected as the window selects it, and the programmer of that kind opened on its
    // simulated port.
    void UseProgrammer(ProgrammerKind kind, const std::string& device) {
        Programmer.reset();
        SelectDevice(device);
        const CatalogueDevice* record = ShippedCatalogue().Find(device);
        ASSERT_NE(record, nullptr);
        Host.OwnSession.Record = &record->Record;
        SelectFuseLayout(record->FuseBitsChoice());
        Kind = kind;
        Chips = std::make_unique<SimulatorPort>(Clock);
        Simulated = std::make_unique<SimulatedProgrammers>(*Chips, Clock);
        ProgrammerEnvironment environment;
        environment.Simulated = Simulated.get();
        Host.Port = kind == ProgrammerKind::UsbAsp ? SimulatedUsbAspPortName : ArduinoIspSimulatorPortName;
        Programmer = OpenProgrammer(kind, Host.Port, Host.Session(), environment);
    }

    void TearDown() override {
        Programmer.reset();
        Simulated.reset();
        Chips.reset();
        SelectedFuseLayout.reset();
        CommandTest::TearDown();
    }

    // The chip on the programmer's pins.
    VirtualTarget& SimChip() {
        if (Kind == ProgrammerKind::UsbAsp) return Chips->TargetFor(Host.OwnSession.Record->Name, DeviceParams);
        return Board().Target();
    }
    ArduinoIspSketch& Board() { return Simulated->Arduino().BoardFor(Host.OwnSession.Record->Name, DeviceParams); }
    UsbAspFirmware& Firmware() { return *Simulated->UsbAsp().Firmware(); }

    // What every command leaves behind.
    void ExpectChipLetGo() {
        EXPECT_FALSE(Host.InProgMode);
        EXPECT_TRUE(Host.IsEnabled);
        EXPECT_FALSE(Host.ResetMayBeHeld);
        EXPECT_FALSE(SimChip().InProgrammingMode()) << "the chip runs again";
        EXPECT_EQ(SimChip().Counters().LostWrites, 0u) << "a write was sent while the chip was busy";
        if (Kind == ProgrammerKind::UsbAsp) {
            EXPECT_FALSE(SimChip().IsOpen()) << "the USBasp lets go of the chip's pins";
            EXPECT_EQ(Firmware().Counters().MissedPulses, 0u);
            EXPECT_EQ(Firmware().Counters().TimedOutTransfers, 0u);
        } else {
            EXPECT_FALSE(Board().InProgrammingMode());
            EXPECT_EQ(Board().Counters().ReceiveOverruns, 0u);
            EXPECT_EQ(Board().Counters().BufferOverruns, 0u);
            EXPECT_EQ(Board().Counters().Hangs, 0u);
        }
    }

    ProgrammerKind Kind = ProgrammerKind::UsbAsp;
    std::unique_ptr<SimulatorPort> Chips;
    std::unique_ptr<SimulatedProgrammers> Simulated;
    std::unique_ptr<::Programmer> Programmer;
};

// A shipped device, a programmer and whether fast transfers are on.
using DeviceKindWay = std::tuple<std::string, ProgrammerKind, bool>;

class ProgrammerEveryDeviceTest : public ProgrammerCommandsTest, public ::testing::WithParamInterface<DeviceKindWay> {};

TEST_P(ProgrammerEveryDeviceTest, EveryCommandWorksThroughTheProgrammer) {
    const auto& [device, kind, fast] = GetParam();
    UseProgrammer(kind, device);
    Host.Settings.FastTransfers = fast;
    FillPattern(CodeBuffer, 31);
    FillPattern(DataBuffer, 32);
    // Erased stretches, so the skipping of blank pages is part of the run, and an odd start and
    // end to the EEPROM's.
    const std::size_t blankCode = std::min<std::size_t>(CodeBuffer.size() / 4, 1024);
    std::fill(CodeBuffer.begin() + blankCode, CodeBuffer.begin() + 2 * blankCode, 0xFF);
    if (DataBuffer.size() >= 64) std::fill(DataBuffer.begin() + 17, DataBuffer.begin() + 43, 0xFF);
    FillPattern(SimChip().Flash(), 33);  // something for the erase to remove
    SimChip().SetUnusedFuseBitsReadOne(true);
    const auto code = CodeBuffer;
    const auto data = DataBuffer;

    // The default Program erases, checks blank, writes both memories and verifies them.
    EXPECT_EQ(ProgramCommand(Host).Message, "Program End");
    EXPECT_TRUE(SimChip().Flash() == code) << "the chip holds the code image where it belongs";
    EXPECT_TRUE(SimChip().Eeprom() == data) << "the chip holds the EEPROM image where it belongs";
    ClearImages(0);
    const CommandOutcome read = ReadCommand(Host);
    EXPECT_TRUE(read.Succeeded) << read.Message;
    EXPECT_TRUE(CodeBuffer == code);
    EXPECT_TRUE(DataBuffer == data);
    // A difference in the last byte: the verify reads to the end of the memory to find it.
    CodeBuffer[CodeBuffer.size() - 1] ^= 0x01;
    EXPECT_EQ(VerifyCommand(Host).Message, "Verify Error!");
    EXPECT_EQ(BlankCheckCommand(Host).Message, "Blank Check Error!");
    ExpectChipLetGo();

    // Every fuse the chip has and the device can write: a bit serial programming may change
    // turned over, with the guard applied and the value read back.
    for (int fuse = 0; fuse < ChipFuseCount(Host.Session()); ++fuse) {
        if (!FuseCanBeWritten(Host.Session(), fuse)) continue;
        SCOPED_TRACE("fuse " + std::to_string(fuse));
        const FuseReadResult before = ReadOneFuse(Host, fuse);
        ASSERT_EQ(before.Outcome, FuseReadOutcome::Read);
        const std::uint8_t compared = ComparedFuseBits(Host.Session(), fuse);
        std::uint8_t bit = 0x01;
        while (bit != 0 && ((compared & bit) == 0 || FuseValueWritten(Host.Session(), before.Value ^ bit, fuse) !=
                                                          static_cast<std::uint8_t>(before.Value ^ bit)))
            bit = static_cast<std::uint8_t>(bit << 1);
        ASSERT_NE(bit, 0) << "a bit the guard leaves as given";
        const FuseWriteResult written = WriteOneFuse(Host, static_cast<std::uint8_t>(before.Value ^ bit), fuse);
        EXPECT_EQ(written.Outcome, FuseWriteOutcome::Written);
        EXPECT_EQ(written.Code, Outcome::Done);
        EXPECT_EQ(written.ReadBack & bit, (before.Value ^ bit) & bit);
    }
    // A high fuse of all 1 would leave serial programming off: it goes out with the guard's bits
    // as they must be, and the chip answers on.
    if (ChipFuseCount(Host.Session()) > 1 && FuseValueWritten(Host.Session(), 0xFF, 1) != 0xFF) {
        const FuseWriteResult guarded = WriteOneFuse(Host, 0xFF, 1);
        EXPECT_EQ(guarded.Outcome, FuseWriteOutcome::Written);
        EXPECT_EQ(guarded.Sent, FuseValueWritten(Host.Session(), 0xFF, 1));
    }
    const ChipFusesResult fuses = ReadChipFuses(Host);
    EXPECT_TRUE(fuses.Read);
    EXPECT_EQ(fuses.Count, ChipFuseCount(Host.Session()));

    if (DeviceParams.WriteLockBit != 0) {
        const LockWriteResult locked = WriteLockLevel(Host, 1);
        EXPECT_TRUE(locked.Taken);
        EXPECT_EQ(locked.Code, Outcome::Done);
        EXPECT_EQ(SimChip().LockBits() & 0x03, 0x02) << "LB1 programmed";
    }

    const DeviceDetection detected = DetectDevice(Host, ShippedCatalogue(), device);
    EXPECT_EQ(detected.Code, Outcome::Done);
    ASSERT_FALSE(detected.Devices.empty());
    EXPECT_EQ(detected.Devices.front(), device);

    EXPECT_EQ(DeviceEraseCommand(Host).Message, "Device Erased");
    EXPECT_TRUE(AllErased(SimChip().Flash()));
    EXPECT_TRUE(AllErased(SimChip().Eeprom()));
    EXPECT_EQ(SimChip().LockBits() & 0x03, 0x03) << "the erase clears the lock bits";
    ExpectChipLetGo();
}

INSTANTIATE_TEST_SUITE_P(ShippedDevices, ProgrammerEveryDeviceTest,
                         ::testing::Combine(::testing::ValuesIn(ShippedDeviceNames()),
                                            ::testing::Values(ProgrammerKind::UsbAsp, ProgrammerKind::ArduinoIsp),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<DeviceKindWay>& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) == ProgrammerKind::UsbAsp ? "_UsbAsp" : "_ArduinoIsp") +
                                    (std::get<2>(info.param) ? "_Fast" : "_Classic");
                         });

}  // namespace
