// The USBasp firmware model on its own, driven request by request through the simulated USB
// calls: what each release answers, the SCK Connect sets, the time a transfer takes, the limits
// of its block requests, its page commits and waits, and a cable pulled out.
#include "sim/UsbAspFirmware.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/Clock.h"
#include "sim/ChipCatalogue.h"
#include "sim/SimulatedUsbBus.h"
#include "sim/VirtualTarget.h"
#include "usb/UsbAspProtocol.h"

namespace {

// A USBasp with a chip of the catalogue, and its requests sent by hand.
struct RawUsbAsp {
    explicit RawUsbAsp(const std::string& chip = "ATmega328P", UsbAspRelease release = UsbAspRelease::Of2011)
        : Chip(*FindCatalogueChip(chip), Clock), Firmware(Bus.AddUsbAsp(Chip, Clock, "", "1", 1, release)),
          Calls(Bus.Calls()()) {
        std::vector<UsbDeviceInfo> devices;
        Calls->List(UsbAspVendorId, UsbAspProductId, devices);
        Calls->Open(devices.at(0));
    }
    UsbTransfer In(std::uint8_t request, std::uint16_t value = 0, std::uint16_t index = 0, int length = 4) {
        Answer.assign(static_cast<std::size_t>(std::max(length, 1)), 0xEE);
        return Calls->Control({0xC0, request, value, index, static_cast<std::uint16_t>(length)}, Answer.data(), 60'000);
    }
    UsbTransfer Out(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::vector<std::uint8_t> data) {
        return Calls->Control({0x40, request, value, index, static_cast<std::uint16_t>(data.size())}, data.data(), 60'000);
    }
    // Connect and programming enable at the option, as a host does.
    bool Enter(std::uint8_t option = 9) {
        In(UsbAspSetIspSck, option);
        In(UsbAspConnect);
        Clock.Advance(20'000);
        return In(UsbAspEnableProgramming).Bytes == 1 && Answer[0] == 0;
    }
    std::uint16_t PageIndex(int page, std::uint8_t flags) {
        return static_cast<std::uint16_t>((page & 0xFF) | (flags | ((page >> 8) & 0x0F) << 4) << 8);
    }

    VirtualClock Clock;
    VirtualTarget Chip;
    SimulatedUsbBus Bus;
    UsbAspFirmware& Firmware;
    std::unique_ptr<UsbCalls> Calls;
    std::vector<std::uint8_t> Answer;
};

TEST(UsbAspFirmwareTest, EachReleaseAnswersWhatItKnows) {
    struct Case {
        UsbAspRelease Release;
        int SckBytes;
        int CapabilityBytes;
    };
    for (const Case c : {Case{UsbAspRelease::Of2007, 0, 0}, Case{UsbAspRelease::Of2009, 1, 0}, Case{UsbAspRelease::Of2011, 1, 4}}) {
        RawUsbAsp usbasp("ATmega328P", c.Release);
        const UsbTransfer sck = usbasp.In(UsbAspSetIspSck, 12);
        EXPECT_TRUE(sck.Ok());
        EXPECT_EQ(sck.Bytes, c.SckBytes);
        if (c.SckBytes == 1) {
            EXPECT_EQ(usbasp.Answer[0], 0);
        }
        const UsbTransfer capabilities = usbasp.In(UsbAspGetCapabilities);
        EXPECT_EQ(capabilities.Bytes, c.CapabilityBytes);
        if (c.CapabilityBytes == 4) {
            EXPECT_EQ(usbasp.Answer, (std::vector<std::uint8_t>{0x01, 0, 0, 0}));
        }
    }
    RawUsbAsp clone;
    clone.Firmware.SetThreeMHzOption(true);
    clone.In(UsbAspGetCapabilities);
    EXPECT_EQ(clone.Answer, (std::vector<std::uint8_t>{0x01, 0, 0, 0x01}));
}

TEST(UsbAspFirmwareTest, ConnectSetsTheSckAskedForUnlessTheJumperIsSet) {
    RawUsbAsp usbasp;
    usbasp.In(UsbAspConnect);
    EXPECT_EQ(usbasp.Firmware.SckInForce(), UsbAspSck375kHz) << "auto";
    usbasp.In(UsbAspSetIspSck, 12);
    EXPECT_EQ(usbasp.Firmware.SckInForce(), UsbAspSck375kHz) << "the option counts from the next Connect";
    usbasp.In(UsbAspConnect);
    EXPECT_EQ(usbasp.Firmware.SckInForce(), 12);
    usbasp.In(UsbAspSetIspSck, 13);
    usbasp.In(UsbAspConnect);
    EXPECT_EQ(usbasp.Firmware.SckInForce(), UsbAspSck375kHz) << "the original firmware has no 3 MHz divider";
    usbasp.Firmware.SetSlowClockJumper(true);
    usbasp.In(UsbAspSetIspSck, 12);
    usbasp.In(UsbAspConnect);
    EXPECT_EQ(usbasp.Firmware.SckInForce(), UsbAspSck8kHz);

    RawUsbAsp old("ATmega328P", UsbAspRelease::Of2007);
    old.In(UsbAspSetIspSck, 12);
    old.In(UsbAspConnect);
    EXPECT_EQ(old.Firmware.SckInForce(), UsbAspSck375kHz);
}

TEST(UsbAspFirmwareTest, ATransferStartsOnAFrameAndTakesItsPacketsAndItsSpi) {
    RawUsbAsp usbasp;
    ASSERT_TRUE(usbasp.Enter(9));
    usbasp.Clock.Advance(1'000 - usbasp.Clock.NowMicroseconds() % 1'000 + 300);  // 0.3 ms into a frame
    usbasp.Firmware.ResetCounters();
    const std::int64_t start = usbasp.Clock.NowMicroseconds();
    ASSERT_EQ(usbasp.In(UsbAspTransmit, 0x0030, 0x0000).Bytes, 4);
    const UsbAspFirmwareTime time = usbasp.Firmware.Counters().Time;
    EXPECT_NEAR(time.FrameWaitNanos, 700'000, 1'000);
    // Setup, four bytes back and the status stage: (8 + 4 + 0 + 3 x 13) bytes at 1.5 Mbit/s.
    EXPECT_EQ(time.BusNanos, 272'000);
    // 32 bits at 187.5 kHz and 1 us of the firmware's work a byte.
    EXPECT_EQ(time.SpiNanos, 174'666);
    EXPECT_NEAR(usbasp.Clock.NowMicroseconds() - start, 700 + 272 + 175, 1);
    EXPECT_EQ(usbasp.Answer[3], 0x1E);
}

TEST(UsbAspFirmwareTest, AReadTakesAtMost254BytesAsItsOneByteCountAllows) {
    RawUsbAsp usbasp;
    for (std::size_t i = 0; i < 512; ++i) usbasp.Chip.Flash()[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(usbasp.Enter(9));
    const UsbTransfer full = usbasp.In(UsbAspReadFlash, 0, 0, 254);
    ASSERT_EQ(full.Bytes, 254);
    EXPECT_TRUE(std::equal(usbasp.Answer.begin(), usbasp.Answer.end(), usbasp.Chip.Flash().begin()));
    EXPECT_EQ(usbasp.In(UsbAspReadFlash, 0, 0, 256).Bytes, 0) << "256 counts as 0";
    EXPECT_EQ(usbasp.In(UsbAspReadFlash, 0, 0, 300).Bytes, 300 - 256);
    EXPECT_EQ(usbasp.In(UsbAspReadFlash, 0, 0, 255).Status, UsbStatus::TimedOut) << "255 is no reply at all";
}

TEST(UsbAspFirmwareTest, AWriteCommitsEachPageItCountsAndALastBlockItsPartPage) {
    struct Case {
        const char* Chip;
        int Page;
        int Bytes;
        std::uint8_t Flags;
        std::uint64_t Commits;
    };
    const Case cases[] = {
        {"ATmega328P", 128, 256, UsbAspBlockFirst, 2},
        {"ATmega328P", 128, 256, UsbAspBlockFirst | UsbAspBlockLast, 2},
        {"ATmega328P", 128, 200, UsbAspBlockFirst, 1},  // the part page waits for a later block
        {"ATmega328P", 128, 200, UsbAspBlockFirst | UsbAspBlockLast, 2},
        // The count of a 256-byte page wraps in its one byte: a last block of whole pages
        // commits its last page once more.
        {"ATmega2560", 256, 512, UsbAspBlockFirst, 2},
        {"ATmega2560", 256, 512, UsbAspBlockFirst | UsbAspBlockLast, 3},
    };
    for (const Case& c : cases) {
        RawUsbAsp usbasp(c.Chip);
        ASSERT_TRUE(usbasp.Enter(9));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.Bytes));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 250);
        ASSERT_EQ(usbasp.Out(UsbAspWriteFlash, 0, usbasp.PageIndex(c.Page, c.Flags), bytes).Bytes, c.Bytes);
        EXPECT_EQ(usbasp.Firmware.Counters().PageCommits, c.Commits) << c.Chip << " " << c.Bytes << " flags " << int(c.Flags);
        const std::size_t committed = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(c.Page) * c.Commits);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<long>(committed), usbasp.Chip.Flash().begin()));
        EXPECT_EQ(usbasp.Chip.Counters().LostWrites, 0u);
    }
}

TEST(UsbAspFirmwareTest, ItWaitsForPageCommitsAndEepromBytesAsItsFirmwareDoes) {
    RawUsbAsp usbasp;
    ASSERT_TRUE(usbasp.Enter(9));
    // A page whose last byte is 0xFF cannot be polled: 4.8 ms (15 waits of 60 timer ticks, the
    // first from within a tick). Another is polled until ready: the chip's 4.5 ms and the read
    // that finds it so.
    std::vector<std::uint8_t> page(128, 0x12);
    page.back() = 0xFF;
    usbasp.Firmware.ResetCounters();
    usbasp.Out(UsbAspWriteFlash, 0, usbasp.PageIndex(128, UsbAspBlockFirst), page);
    EXPECT_NEAR(usbasp.Firmware.Counters().Time.PageWaitNanos, 4'800'000 - 2'700, 2'700);
    page.back() = 0x34;
    usbasp.Firmware.ResetCounters();
    usbasp.Out(UsbAspWriteFlash, 128, usbasp.PageIndex(128, UsbAspBlockFirst), page);
    EXPECT_GT(usbasp.Firmware.Counters().Time.PageWaitNanos, 4'500'000);
    EXPECT_LT(usbasp.Firmware.Counters().Time.PageWaitNanos, 4'500'000 + 2 * 176'000);
    // Each EEPROM byte: 9.6 ms.
    usbasp.Firmware.ResetCounters();
    usbasp.Out(UsbAspWriteEeprom, 0, 0, {1, 2, 3, 4});
    EXPECT_NEAR(usbasp.Firmware.Counters().Time.EepromWaitNanos, 4 * 9'600'000 - 4 * 2'700, 4 * 2'700);
    EXPECT_EQ(usbasp.Chip.Eeprom()[3], 4);
    EXPECT_EQ(usbasp.Chip.Counters().LostWrites, 0u);
}

TEST(UsbAspFirmwareTest, OnlyTheReleaseOf2011ReachesFlashAbove128KiB) {
    for (const UsbAspRelease release : {UsbAspRelease::Of2009, UsbAspRelease::Of2011}) {
        RawUsbAsp usbasp("ATmega2560", release);
        usbasp.Chip.Flash()[0x00010] = 0x11;
        usbasp.Chip.Flash()[0x20010] = 0x22;
        ASSERT_TRUE(usbasp.Enter(9));
        usbasp.In(UsbAspSetLongAddress, 0x0010, 0x0002);
        ASSERT_EQ(usbasp.In(UsbAspReadFlash, 0, 0, 1).Bytes, 1);
        EXPECT_EQ(usbasp.Answer[0], release == UsbAspRelease::Of2011 ? 0x22 : 0x11);
    }
}

// (A chip that also keeps the data sheets' 20 ms after every reset takes no bit of the tries that
// follow a pulse: the host's next attempt, with a Connect of its own, reaches it.)
TEST(UsbAspFirmwareTest, AChipThatMissedItsEchoIsResyncedByAResetPulse) {
    RawUsbAsp usbasp;
    usbasp.Chip.FailProgrammingEnables(3);
    ASSERT_TRUE(usbasp.Enter(9));
    EXPECT_EQ(usbasp.Chip.Counters().ProgrammingEnables, 1u);
    EXPECT_EQ(usbasp.Chip.Counters().Instructions, 4u);
}

TEST(UsbAspFirmwareTest, PulledOutItStopsAndLetsGoOfTheChip) {
    RawUsbAsp usbasp;
    ASSERT_TRUE(usbasp.Enter(9));
    EXPECT_TRUE(usbasp.Chip.InProgrammingMode());
    usbasp.Firmware.UnplugAfterPackets(10);
    EXPECT_EQ(usbasp.In(UsbAspReadFlash, 0, 0, 200).Status, UsbStatus::Gone);
    EXPECT_FALSE(usbasp.Chip.IsOpen());
    EXPECT_FALSE(usbasp.Chip.InProgrammingMode());
    EXPECT_EQ(usbasp.In(UsbAspTransmit).Status, UsbStatus::Gone);
}

}  // namespace
