// The USBasp channel's own cases over the firmware model: the answers of a transmit, flash above
// 64 KiB and 128 KiB, firmware without Load Extended Address, two USBasps told apart, a stop
// between the transfers of a block, a USBasp pulled out during a block, and every reason it
// cannot be opened or cannot reach the chip, in words.
#include <gtest/gtest.h>

#include <functional>

#include "IspTestDriver.h"
#include "UsbAspRig.h"
#include "commands/OutcomeText.h"
#include "commands/PortOpenFailureText.h"
#include "sim/ChipCatalogue.h"
#include "usb/UsbAspPorts.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t count, unsigned seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13 + seed) % 251);
    return bytes;
}

bool Holds(const std::vector<std::uint8_t>& memory, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    return std::equal(bytes.begin(), bytes.end(), memory.begin() + address);
}

TEST(UsbAspChannelTest, ATransmitAnswersAllFourBytes) {
    UsbAspRig rig("ATmega328P");
    ASSERT_EQ(rig.Enter(), Outcome::Done);
    EXPECT_EQ(rig.Channel.Traits().AnswerBits, 0xFFFFFFFFu);
    rig.Channel.Queue({0x30, 0x00, 0x00, 0x00}, 0xFFFFFFFF);
    rig.Channel.Queue({0x30, 0x00, 0x01, 0x00}, FourthByteAnswer);
    rig.Channel.Queue({0xA0, 0x00, 0x00, 0x00}, NoAnswer);
    std::vector<std::uint32_t> answers;
    ASSERT_TRUE(rig.Channel.TakeAnswers(answers));
    // The chip echoes the first and second bytes while the next ones go out; the fourth is the data.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0] & 0x00FFFFFF, 0x0030001Eu);
    EXPECT_EQ(answers[1], 0x95u);
}

TEST(UsbAspChannelTest, BlocksAreOfferedWhereTheFirmwaresInstructionsAndWaitsSuitTheDevice) {
    // Byte-mode flash is polled for 0x7F, which these chips do not answer; an EEPROM byte of
    // 20 ms outlasts the firmware's 9.6 ms.
    struct Case {
        const char* Device;
        bool Flash;
        bool Eeprom;
    };
    for (const Case c : {Case{"AT90S1200", false, true}, Case{"AT90S4433", false, false}, Case{"ATtiny12", false, false},
                         Case{"ATmega8", true, true}, Case{"ATmega328P", true, true}, Case{"ATmega2560", true, true}}) {
        UsbAspRig rig(c.Device);
        EXPECT_EQ(rig.Channel.Traits().BlockFlash, c.Flash) << c.Device;
        EXPECT_EQ(rig.Channel.Traits().BlockEeprom, c.Eeprom) << c.Device;
        EXPECT_EQ(rig.Channel.Traits().MaxBlock, 1024);
        EXPECT_FALSE(rig.Channel.Traits().LineDiagnosis);
    }
}

TEST(UsbAspChannelTest, TheAtmega2560sFlashAcrossSixtyFourAndOneTwentyEightKiB) {
    UsbAspRig rig("ATmega2560");
    ASSERT_EQ(rig.Enter(), Outcome::Done);
    ASSERT_TRUE(rig.Channel.Traits().BlockFlash);
    IspTestDriver driver(rig.Channel, rig.S.Device);
    const std::vector<std::uint8_t> low = Pattern(1024, 3), high = Pattern(1024, 7);
    ASSERT_TRUE(driver.Write(Memory::Code, 0xFE00, low));
    ASSERT_TRUE(driver.Write(Memory::Code, 0x1FE00, high));
    EXPECT_TRUE(Holds(rig.Chip.Flash(), 0xFE00, low));
    EXPECT_TRUE(Holds(rig.Chip.Flash(), 0x1FE00, high));
    // Reads from anywhere, across both boundaries, in one block each.
    const auto read = [&](std::uint32_t at, int count) { return driver.Read(Memory::Code, at, count); };
    EXPECT_EQ(read(0xFFF1, 40), std::optional(std::vector<std::uint8_t>(low.begin() + 0x1F1, low.begin() + 0x1F1 + 40)));
    EXPECT_EQ(read(0x1FFF1, 40), std::optional(std::vector<std::uint8_t>(high.begin() + 0x1F1, high.begin() + 0x1F1 + 40)));
    // And back below 128 KiB: the firmware sends the extended address again.
    EXPECT_EQ(read(0xFE00, 1024), std::optional(low));
    EXPECT_EQ(rig.Chip.Counters().LostWrites, 0u);
}

TEST(UsbAspChannelTest, FirmwareWithoutExtendedAddressingLeavesFlashAbove128KiBToInstructions) {
    {
        UsbAspRig rig("ATmega2560", UsbAspRelease::Of2009);
        EXPECT_TRUE(rig.Channel.Traits().BlockFlash) << "a firmware that can is assumed until it is met";
        ASSERT_EQ(rig.Enter(), Outcome::Done);
        EXPECT_TRUE(rig.Channel.Found().SckSettable);
        EXPECT_FALSE(rig.Channel.Found().CapabilitiesAnswered);
        EXPECT_FALSE(rig.Channel.Traits().BlockFlash);
        std::uint8_t byte = 0;
        EXPECT_EQ(rig.Channel.ReadBlock(Memory::Code, 0x20000, &byte, 1), Outcome::NotSupported);
        IspTestDriver driver(rig.Channel, rig.S.Device);
        const std::vector<std::uint8_t> bytes = Pattern(300, 5);
        ASSERT_TRUE(driver.Write(Memory::Code, 0x1FF00, bytes));
        EXPECT_TRUE(Holds(rig.Chip.Flash(), 0x1FF00, bytes));
        EXPECT_EQ(driver.Read(Memory::Code, 0x1FF00, 300), std::optional(bytes));
        rig.Channel.Leave();
        EXPECT_FALSE(rig.Channel.Traits().BlockFlash) << "the firmware met stays known";
    }
    {
        // Up to 128 KiB the long address is enough.
        UsbAspRig rig("ATmega1280", UsbAspRelease::Of2009);
        ASSERT_EQ(rig.Enter(), Outcome::Done);
        ASSERT_TRUE(rig.Channel.Traits().BlockFlash);
        IspTestDriver driver(rig.Channel, rig.S.Device);
        const std::vector<std::uint8_t> bytes = Pattern(768, 9);
        ASSERT_TRUE(driver.Write(Memory::Code, 0xFF00, bytes));
        EXPECT_TRUE(Holds(rig.Chip.Flash(), 0xFF00, bytes));
        EXPECT_EQ(driver.Read(Memory::Code, 0xFF00, 768), std::optional(bytes));
    }
}

// Two USBasps on one bus, each on a chip of its own, each reached by its name alone.
struct TwoUsbAsps {
    TwoUsbAsps(const std::string& serialA, const std::string& serialB)
        : S("ATmega328P"),
          ChipA(*FindCatalogueChip("ATmega328P"), S.Clock),
          ChipB(*FindCatalogueChip("ATmega328P"), S.Clock) {
        Bus.AddUsbAsp(ChipA, S.Clock, serialA, "1.2");
        Bus.AddUsbAsp(ChipB, S.Clock, serialB, "1.3");
    }
    // Writes a pattern through the USBasp of that name.
    void WriteThrough(const std::string& port, unsigned seed) {
        UsbAspIsp channel(Bus.Calls());
        IspEntry entry;
        entry.Port = port;
        entry.Device = &S.Device;
        entry.ChipClockKHz = 1000;
        ASSERT_EQ(channel.Enter(S.Host, entry), Outcome::Done) << port;
        IspTestDriver driver(channel, S.Device);
        ASSERT_TRUE(driver.Write(Memory::Code, 0, Pattern(256, seed)));
        channel.Leave();
    }
    std::vector<std::string> Names() {
        std::vector<UsbDeviceInfo> devices;
        Bus.Calls()()->List(UsbAspVendorId, UsbAspProductId, devices);
        std::vector<std::string> names;
        for (const UsbAspPort& port : UsbAspPorts(devices)) names.push_back(port.Name);
        return names;
    }
    UsbAspSession S;
    VirtualTarget ChipA, ChipB;
    SimulatedUsbBus Bus;
};

TEST(UsbAspChannelTest, TwoUsbAspsAreToldApartBySerialNumber) {
    TwoUsbAsps two("A1", "B2");
    EXPECT_EQ(two.Names(), (std::vector<std::string>{"USBasp A1", "USBasp B2"}));
    two.WriteThrough("usb:B2", 2);
    two.WriteThrough("USBasp A1", 1);
    EXPECT_TRUE(Holds(two.ChipA.Flash(), 0, Pattern(256, 1)));
    EXPECT_TRUE(Holds(two.ChipB.Flash(), 0, Pattern(256, 2)));
}

TEST(UsbAspChannelTest, TwoUsbAspsWithoutSerialNumbersAreToldApartByTheirUsbPath) {
    TwoUsbAsps two("", "");
    EXPECT_EQ(two.Names(), (std::vector<std::string>{"USBasp at USB 1-1.2", "USBasp at USB 1-1.3"}));
    two.WriteThrough("USBasp at USB 1-1.3", 2);
    two.WriteThrough("usb:1-1.2", 1);
    EXPECT_TRUE(Holds(two.ChipA.Flash(), 0, Pattern(256, 1)));
    EXPECT_TRUE(Holds(two.ChipB.Flash(), 0, Pattern(256, 2)));
}

TEST(UsbAspChannelTest, AStopIsTakenBetweenTheTransfersOfABlock) {
    UsbAspRig rig("ATmega328P");
    ASSERT_EQ(rig.Enter(16000), Outcome::Done);  // a 1 MHz chip: the slowest SCK, a few bytes a transfer
    ASSERT_TRUE(rig.Channel.Found().AtSlowestSck);
    rig.Firmware.ResetCounters();
    rig.S.Host.Stop = true;
    std::vector<std::uint8_t> bytes(64);
    EXPECT_EQ(rig.Channel.ReadBlock(Memory::Code, 0, bytes.data(), 64), Outcome::Stopped);
    EXPECT_EQ(rig.Firmware.Counters().Requests.at(UsbAspReadFlash), 1u);
}

TEST(UsbAspChannelTest, AUsbAspPulledOutDuringABlockEndsTheCommandAndSaysTheChipMayBePartlyWritten) {
    UsbAspRig rig("ATmega328P");
    ASSERT_EQ(rig.Enter(), Outcome::Done);
    IspTestDriver driver(rig.Channel, rig.S.Device);
    rig.Firmware.UnplugAfterPackets(200);  // within the second transfer of pages
    const std::vector<std::uint8_t> bytes = Pattern(4096, 4);
    EXPECT_FALSE(driver.Write(Memory::Code, 0, bytes));
    EXPECT_EQ(driver.LastBlockOutcome, Outcome::LineFailed);
    EXPECT_TRUE(rig.Channel.Failed());
    EXPECT_EQ(rig.Channel.Diagnosis().Trouble, LinkTrouble::ProgrammerUnplugged);
    EXPECT_EQ(OutcomeOf(rig.Channel.Diagnosis()), Outcome::LineFailed);
    EXPECT_NE(DiagnosisMessage(rig.Channel.Diagnosis()).find("the chip may be partly written"), std::string::npos);
    // Some of it reached the chip, not all.
    EXPECT_TRUE(Holds(rig.Chip.Flash(), 0, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 128)));
    EXPECT_EQ(rig.Chip.Flash()[4095], 0xFF);
    // Nothing more is sent, and no answer is taken for a byte.
    const std::uint64_t transfers = rig.Firmware.Counters().Transfers;
    rig.Channel.Queue({0x30, 0x00, 0x00, 0x00}, FourthByteAnswer);
    std::vector<std::uint32_t> answers;
    EXPECT_FALSE(rig.Channel.TakeAnswers(answers));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(rig.Firmware.Counters().Transfers, transfers);
    rig.Channel.Leave();
    EXPECT_FALSE(rig.Channel.ResetMayBeHeld()) << "a USBasp without power holds nothing";
    EXPECT_FALSE(rig.Chip.IsOpen());
    EXPECT_EQ(rig.Bus.OpenDevices(), 0);
}

TEST(UsbAspChannelTest, LeaveLetsTheChipAndTheDeviceGoAndAStopBeforeEnteringSendsNothing) {
    UsbAspRig rig("ATmega328P");
    ASSERT_EQ(rig.Enter(), Outcome::Done);
    EXPECT_TRUE(rig.Chip.InProgrammingMode());
    EXPECT_EQ(rig.Bus.OpenDevices(), 1);
    rig.Channel.Leave();
    rig.Channel.Leave();
    EXPECT_FALSE(rig.Chip.IsOpen());
    EXPECT_FALSE(rig.Firmware.PinsDriven());
    EXPECT_EQ(rig.Bus.OpenDevices(), 0);

    rig.Firmware.ResetCounters();
    rig.S.Host.Stop = true;
    EXPECT_EQ(rig.Enter(), Outcome::Stopped);
    EXPECT_EQ(rig.Firmware.Counters().Transfers, 0u);
    EXPECT_EQ(rig.Bus.OpenDevices(), 0);
}

// Every reason the USBasp cannot be opened or cannot reach the chip, as the user is told it.
struct ErrorCase {
    const char* Name;
    std::function<void(UsbAspRig&)> Arrange;
    std::string Port;
    Outcome Expected;
    LinkTrouble Trouble;
    UsbAspOpenFailure Failure;
    const char* Words;  // a part of the words the user reads
};

TEST(UsbAspChannelTest, EveryErrorIsToldInWords) {
    const ErrorCase cases[] = {
        {"no USBasp plugged in", [](UsbAspRig& r) { r.Bus.At(0).PulledOut = true; }, "usb", Outcome::PortMissing,
         LinkTrouble::PortNotOpened, UsbAspOpenFailure::NoneFound, "No USBasp was found"},
        {"another device of the shared IDs is no USBasp",
         [](UsbAspRig& r) {
             r.Bus.At(0).PulledOut = true;
             r.Bus.AddOtherDevice("www.obdev.at", "PowerSwitch", "1.6");
         },
         "usb", Outcome::PortMissing, LinkTrouble::PortNotOpened, UsbAspOpenFailure::NoneFound, "No USBasp was found"},
        {"the USBasp named is not there", [](UsbAspRig&) {}, "usb:NOPE", Outcome::PortMissing, LinkTrouble::PortNotOpened,
         UsbAspOpenFailure::NotFound, "The USBasp was not found"},
        {"several USBasps and no name",
         [](UsbAspRig& r) { r.Bus.AddUsbAsp(r.Chip, r.S.Clock, "", "1.5"); }, "usb", Outcome::UsageError,
         LinkTrouble::PortNotOpened, UsbAspOpenFailure::Several, "More than one USBasp is plugged in"},
        {"permission denied", [](UsbAspRig& r) { r.Bus.At(0).Permitted = false; }, "usb", Outcome::PermissionDenied,
         LinkTrouble::PortNotOpened, UsbAspOpenFailure::NotPermitted, "Add the udev rule"},
        {"taken by another program", [](UsbAspRig& r) { r.Bus.At(0).HeldElsewhere = true; }, "usb", Outcome::PortBusy,
         LinkTrouble::PortNotOpened, UsbAspOpenFailure::Busy, "Another program is using the USBasp"},
        {"unplugged while being set up", [](UsbAspRig& r) { r.Firmware.UnplugAfterPackets(4); }, "usb",
         Outcome::UsbError, LinkTrouble::PortNotOpened, UsbAspOpenFailure::UsbError, "USB failed"},
        {"no chip on the cable", [](UsbAspRig& r) { r.Chip.SetAbsent(true); }, "usb", Outcome::NoEcho,
         LinkTrouble::ChipDoesNotAnswer, UsbAspOpenFailure::None,
         "The USBasp answers but the chip does not: check the cable and the chip's power."},
        {"a chip that never echoes", [](UsbAspRig& r) { r.Chip.FailProgrammingEnables(-1); }, "usb", Outcome::NoEcho,
         LinkTrouble::ChipDoesNotAnswer, UsbAspOpenFailure::None, "check the cable"},
    };
    for (const ErrorCase& c : cases) {
        UsbAspRig rig("ATmega328P");
        c.Arrange(rig);
        EXPECT_EQ(rig.Enter(1000, c.Port), c.Expected) << c.Name;
        const LinkDiagnosis diagnosis = rig.Channel.Diagnosis();
        EXPECT_EQ(diagnosis.Trouble, c.Trouble) << c.Name;
        EXPECT_EQ(diagnosis.UsbAspFailure, c.Failure) << c.Name;
        EXPECT_EQ(OutcomeOf(diagnosis), c.Expected) << c.Name;
        EXPECT_NE(DiagnosisMessage(diagnosis).find(c.Words), std::string::npos) << c.Name << ": " << DiagnosisMessage(diagnosis);
        EXPECT_FALSE(rig.Chip.IsOpen()) << c.Name;
        EXPECT_EQ(rig.Bus.OpenDevices(), 0) << c.Name;
    }
}

TEST(UsbAspChannelTest, AUsbAspThisProgramHoldsIsBusyForASecondChannel) {
    UsbAspRig rig("ATmega328P");
    ASSERT_EQ(rig.Enter(), Outcome::Done);
    UsbAspIsp second(rig.Bus.Calls());
    EXPECT_EQ(second.Enter(rig.S.Host, rig.Entry()), Outcome::PortBusy);
    EXPECT_EQ(second.Diagnosis().UsbAspFailure, UsbAspOpenFailure::Busy);
    EXPECT_TRUE(rig.Chip.InProgrammingMode()) << "the first keeps its chip";
}

TEST(UsbAspChannelTest, SeveralUsbAspsAreListedToChooseFrom) {
    SimulatedUsbBus bus;
    VirtualClock clock;
    VirtualTarget chip(*FindCatalogueChip("ATmega328P"), clock);
    bus.AddUsbAsp(chip, clock, "A1", "1.2");
    bus.AddUsbAsp(chip, clock, "", "1.3");
    std::vector<UsbDeviceInfo> devices;
    bus.Calls()()->List(UsbAspVendorId, UsbAspProductId, devices);
    const UsbAspChoice choice = ChooseUsbAsp("usb", UsbAspPorts(devices));
    ASSERT_EQ(choice.Failure, UsbAspOpenFailure::Several);
    EXPECT_EQ(SeveralUsbAspsText(SeveralUsbAspsMessage, choice.Names),
              std::string(SeveralUsbAspsMessage) + "\nUSBasp A1\nUSBasp at USB 1-1.3");
}

}  // namespace
