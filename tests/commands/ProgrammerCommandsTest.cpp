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
#include "sim/SimulatedUsbBus.h"
#include "sim/UsbAspFirmware.h"
#include "usb/UsbCalls.h"
#include "usb/UsbAspProtocol.h"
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

namespace {

class ProgrammerKindTest : public ProgrammerCommandsTest, public ::testing::WithParamInterface<ProgrammerKind> {
public:
    bool UsbAsp() const { return GetParam() == ProgrammerKind::UsbAsp; }
};

// A chip that never echoes Programming Enable: the programmer answers for itself, so the words say
// that the chip does not, and not how its MISO read, which neither programmer can tell.
TEST_P(ProgrammerKindTest, AChipThatDoesNotAnswerIsSaidInTheProgrammersWords) {
    UseProgrammer(GetParam(), "ATmega328P");
    EXPECT_FALSE(Host.Session().Chip().Can().LineDiagnosis);
    SimChip().FailProgrammingEnables(-1);
    const CommandOutcome read = ReadCommand(Host);
    EXPECT_FALSE(read.Succeeded);
    EXPECT_EQ(read.Message, "Signature Error");
    const LinkTrouble expected = UsbAsp() ? LinkTrouble::ChipDoesNotAnswer : LinkTrouble::ArduinoChipNoAnswer;
    EXPECT_EQ(Host.LastLinkDiagnosis.Trouble, expected);
    const std::string text = OutcomeText(Host, read);
    EXPECT_EQ(text, Shown("Signature Error") + "\n" + Shown(DiagnosisMessage({expected})));
    EXPECT_NE(text.find(UsbAsp() ? "check the cable and the chip's power" : "pins 10 (RESET), 11 (MOSI)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("MISO is held"), std::string::npos);
    EXPECT_EQ(text.find("nothing drives MISO"), std::string::npos);
    ExpectChipLetGo();
}

// Unplugged while the code memory is written, some pages in: the command ends as it is, the pages
// before stay written, the words say so, and nothing is left holding the chip.
TEST_P(ProgrammerKindTest, AProgrammerUnpluggedDuringTheWriteEndsTheCommand) {
    UseProgrammer(GetParam(), "ATmega328P");
    FillPattern(CodeBuffer, 51);
    const int page = DeviceParams.CodePageSize;
    // The write's own label follows the blank check's: the second for the code memory.
    int codeLabels = 0;
    Host.OnProgLbl = [&](const std::string& label) {
        if (label != Shown("CodeMemory") || ++codeLabels != 2) return;
        // About a dozen pages in, either way.
        if (UsbAsp())
            Firmware().UnplugAfterPackets(12 * page / 8);
        else
            Board().UnplugAfterBytes(12 * (page + 12));
    };
    const CommandOutcome outcome = ProgramCommand(Host);
    ASSERT_EQ(codeLabels, 2) << "the write was reached";
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(outcome.Message, "Write Error!");
    EXPECT_FALSE(Host.InProgMode);
    EXPECT_TRUE(Host.IsEnabled);
    EXPECT_FALSE(SimChip().InProgrammingMode()) << "an unplugged programmer's pins let the chip run";
    const std::string text = OutcomeText(Host, outcome);
    if (UsbAsp()) {
        EXPECT_EQ(Host.LastLinkDiagnosis.Trouble, LinkTrouble::ProgrammerUnplugged);
        EXPECT_NE(text.find("the chip may be partly written"), std::string::npos) << text;
    } else {
        EXPECT_EQ(Host.LastLinkDiagnosis.Trouble, LinkTrouble::LineFailed);
        EXPECT_NE(text.find("unplugged"), std::string::npos) << text;
    }
    EXPECT_TRUE(std::equal(CodeBuffer.begin(), CodeBuffer.begin() + page, SimChip().Flash().begin()))
        << "the first page was written before the pull";
    EXPECT_TRUE(std::all_of(SimChip().Flash().end() - page, SimChip().Flash().end(),
                            [](std::uint8_t b) { return b == 0xFF; }))
        << "nothing was written after it";
}

INSTANTIATE_TEST_SUITE_P(BothProgrammers, ProgrammerKindTest,
                         ::testing::Values(ProgrammerKind::UsbAsp, ProgrammerKind::ArduinoIsp),
                         [](const ::testing::TestParamInfo<ProgrammerKind>& info) {
                             return info.param == ProgrammerKind::UsbAsp ? "UsbAsp" : "ArduinoIsp";
                         });

// The USBasp's SCK from the chip clock setting: a chip on its 1 MHz factory clock with no setting
// at 187.5 kHz, a crystal chip set as such at 1.5 MHz, and a chip slower than its setting reached
// at the slowest SCK, which the outcome tells and the rest of the command keeps to.
TEST_F(ProgrammerCommandsTest, TheUsbAspsSckFollowsTheChipClockAndASlowChipIsToldWithTheOutcome) {
    const struct {
        const char* What;
        int SettingKHz;
        int ChipKHz;
        std::uint8_t Sck;
        bool Slowest;
    } cases[] = {
        {"the factory clock, no setting", FactoryChipClockKHz, 1'000, 9, false},
        {"a 16 MHz crystal set as such", 16'000, 16'000, 12, false},
        {"a chip still on its factory clock set as a crystal", 16'000, 1'000, UsbAspSckSlowest, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        UseProgrammer(ProgrammerKind::UsbAsp, "ATtiny13");
        Host.ForgetLastCommand();
        Host.Settings.ChipClockKHz = c.SettingKHz;
        Firmware().SetChipClockKHz(c.ChipKHz);
        FillPattern(CodeBuffer, 91);
        FillPattern(DataBuffer, 92);
        const CommandOutcome programmed = ProgramCommand(Host);
        EXPECT_EQ(programmed.Message, "Program End");
        EXPECT_TRUE(SimChip().Flash() == CodeBuffer);
        EXPECT_EQ(Firmware().SckInForce(), c.Sck);
        EXPECT_EQ(Firmware().Counters().MissedPulses > 0, c.Slowest) << "only the first attempts were too fast";
        EXPECT_EQ(Host.AtSlowestProgrammerClock, c.Slowest);
        const std::string text = OutcomeText(Host, programmed);
        EXPECT_EQ(text.find(Shown(SlowestProgrammerClockMessage)) != std::string::npos, c.Slowest) << text;
        if (c.Slowest) {
            // Three attempts too fast, the fourth at the slowest SCK; every later step of the
            // command (erase, blank check, writes, verify) at the slowest at once.
            const auto enables = Firmware().Counters().Requests.at(UsbAspEnableProgramming);
            EXPECT_LT(enables, 4u + 8u) << enables;
        }
    }
}

// A fuse whose read answers outside the fourth byte (an AT90S form written so) cannot come back
// through the Arduino's UNIVERSAL: not supported with this programmer, and nothing is sent. The
// USBasp, which answers all four bytes, reads it.
TEST_F(ProgrammerCommandsTest, AFuseAnsweredOutsideTheFourthByteIsNotSupportedWithTheArduino) {
    for (const ProgrammerKind kind : {ProgrammerKind::ArduinoIsp, ProgrammerKind::UsbAsp}) {
        SelectDevice("AT90S4433");
        DeviceParams.FuseForms.Read[0] = FuseForm::Parse("0101 0000 xxxx xxxx xxoo oooo xxxx xxxx", FuseForm::Use::Read);
        ASSERT_TRUE(DeviceParams.FuseForms.Read[0]);
        const TDeviceParams changed = DeviceParams;
        UseProgrammer(kind, "AT90S4433");
        DeviceParams = changed;
        Programmer.reset();
        ProgrammerEnvironment environment;
        environment.Simulated = Simulated.get();
        Programmer = OpenProgrammer(kind, Host.Port, Host.Session(), environment);
        if (kind == ProgrammerKind::ArduinoIsp) {
            EXPECT_FALSE(FuseCanBeRead(Host.Session(), 0));
            const FuseReadResult read = ReadOneFuse(Host, 0);
            EXPECT_EQ(read.Outcome, FuseReadOutcome::NotReadable);
            EXPECT_EQ(read.Code, Outcome::NotSupported);
            EXPECT_EQ(std::string(FuseNotReadableMessage(Host.Session(), 0)),
                      "This device's fuses cannot be read: not supported with this programmer");
            EXPECT_EQ(Board().Counters().Commands, 0u) << "nothing was sent";
        } else {
            EXPECT_TRUE(FuseCanBeRead(Host.Session(), 0));
            EXPECT_EQ(ReadOneFuse(Host, 0).Outcome, FuseReadOutcome::Read);
        }
    }
    // A device without the instruction at all is the device's lack, whatever the programmer.
    UseProgrammer(ProgrammerKind::ArduinoIsp, "AT90S2313");
    EXPECT_EQ(std::string(FuseNotReadableMessage(Host.Session(), 0)), "This device's fuses cannot be read");
}

// A USBasp of 2009 sends no Load Extended Address: once the channel has met the firmware it
// takes no flash blocks of an ATmega2560, whose upper half they would miss, and the flash goes by
// single instructions, each bank given its extended address, to where it belongs.
TEST_F(ProgrammerCommandsTest, AnOldUsbAspReachesFlashAbove128KiBByInstructions) {
    SelectDevice("ATmega2560");
    Host.OwnSession.Record = &ShippedCatalogue().Find("ATmega2560")->Record;
    SimulatedUsbBus bus;
    UsbAspFirmware& firmware = bus.AddUsbAsp(Chip(), Clock, "", "1", 1, UsbAspRelease::Of2009);
    const UsbCallsFactory before = ActiveUsbCallsFactory();
    SetUsbCallsFactory(bus.Calls());
    Host.Port = "usb";
    Programmer = OpenProgrammer(ProgrammerKind::UsbAsp, Host.Port, Host.Session(), {});
    ChipAccess& chip = Host.Session().Chip();

    std::vector<std::uint8_t> image(CodeBuffer.size(), 0xFF);
    std::vector<std::uint8_t> pattern(256);
    FillPattern(pattern, 71);
    for (const std::size_t at : {std::size_t{0}, std::size_t{0x20000}, image.size() - 256})
        std::copy(pattern.begin(), pattern.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_EQ(chip.WriteMemory(Host, Memory::Code, image.data(), static_cast<int>(image.size()), [] { return true; }),
              Outcome::Done);
    EXPECT_TRUE(Chip().Flash() == image) << "every page where it belongs";
    std::vector<std::uint8_t> read(256);
    EXPECT_EQ(chip.ReadBytes(Host, Memory::Code, static_cast<std::uint32_t>(image.size() - 256), read.data(), 256),
              Outcome::Done);
    EXPECT_EQ(read, pattern);
    const auto requests = firmware.Counters().Requests;
    EXPECT_EQ(requests.count(UsbAspWriteFlash), 0u) << "no block the firmware would put in the wrong bank";
    EXPECT_GT(requests.at(UsbAspTransmit), 3u * 256u);
    EXPECT_EQ(Chip().Counters().LostWrites, 0u);

    Programmer.reset();
    SetUsbCallsFactory(before);
    EXPECT_FALSE(Chip().IsOpen());
}

}  // namespace
