// The SCK a USBasp is given: the fastest option of the firmware whose phases are longer than the
// chip needs at the chip clock the host gives, checked against the firmware model, whose chip
// misses every SCK pulse too short for it. A 1 MHz chip is reached with no option, a crystal
// chip at a faster SCK; a chip slower than the host says at the slowest option (told on the
// host); a firmware that cannot set its SCK runs at its jumper's rate and is told so.
#include <gtest/gtest.h>

#include "IspTestDriver.h"
#include "UsbAspRig.h"
#include "commands/OutcomeText.h"
#include "isp/UsbAspSck.h"

namespace {

struct SckCase {
    int ChipClockKHz;
    bool Has3MHz;
    std::uint8_t Option;
};

TEST(UsbAspSckRuleTest, TheFastestOptionWhosePhasesOutlastTwoChipCyclesOrThreeFrom12MHz) {
    const SckCase cases[] = {
        {100, false, 6},     // 128 kHz-class oscillators: the 16 kHz software SPI
        {128, false, 6},     {188, false, 7},  // 32 kHz: phases of at least 10.7 us
        {375, false, 7},     // 93.75 kHz would be exactly 2 cycles: not longer
        {376, false, 8},     {750, false, 8},  {751, false, 9},
        {1000, false, 9},    // the factory clock: 187.5 kHz
        {1500, false, 9},    {1501, false, 10}, {3000, false, 10}, {3001, false, 11},
        {6000, false, 11},   {6001, false, 12}, {8000, false, 12},
        {12000, false, 12},  // from 12 MHz three cycles: 333 ns > 250 ns
        {16000, false, 12},  {16000, true, 12}, {18000, true, 12}, {18001, true, 13},
        {20000, true, 13},   {20000, false, 12}, {32000, false, 12},
        {50, false, 5},      // below the settings' range, still an answer
        {1, false, 1},
    };
    for (const SckCase& c : cases)
        EXPECT_EQ(UsbAspSckFor(c.ChipClockKHz, c.Has3MHz), c.Option)
            << c.ChipClockKHz << " kHz" << (c.Has3MHz ? " with 3 MHz" : "");
}

// Each option at chip clocks around its limit: the firmware model's chip answers exactly where
// the rule says the option suits it (the model's rule is the pin rate limit of its own timing).
// The clocks sit at the hardware options' limits; the software options' phases in the model run a
// little longer than the rule's bound (which takes the timer at its worst), so the clocks stay
// clear of that margin for them.
TEST(UsbAspSckRuleTest, TheModelsChipAnswersExactlyWhereTheRuleAllows) {
    const int clocks[] = {100, 190, 374, 376, 749, 751, 1000, 1499, 1501, 2999, 3001, 5999, 6001, 12000, 18001};
    for (const UsbAspSckOption& option : UsbAspSckOptions) {
        if (option.SoftwareTicks > 12) continue;  // the slow ones take seconds of model time each
        for (const int clock : clocks) {
            UsbAspRig rig("ATmega328P");
            rig.Firmware.SetChipClockKHz(clock);
            rig.Firmware.SetThreeMHzOption(true);
            auto calls = rig.Bus.Calls()();
            std::vector<UsbDeviceInfo> devices;
            ASSERT_EQ(calls->List(UsbAspVendorId, UsbAspProductId, devices), UsbStatus::Done);
            ASSERT_EQ(calls->Open(devices.at(0)), UsbStatus::Done);
            std::uint8_t answer[4] = {};
            const auto request = [&](std::uint8_t r, std::uint16_t value) {
                return calls->Control({0xC0, r, value, 0, 4}, answer, 10000);
            };
            ASSERT_TRUE(request(UsbAspSetIspSck, option.Id).Ok());
            ASSERT_TRUE(request(UsbAspConnect, 0).Ok());
            rig.S.Clock.Advance(20'000);
            ASSERT_TRUE(request(UsbAspEnableProgramming, 0).Ok());
            EXPECT_EQ(answer[0] == 0, SckSuitsChip(option, clock)) << option.Label << " on a chip at " << clock << " kHz";
            request(UsbAspDisconnect, 0);
        }
    }
}

TEST(UsbAspClockTest, AChipOnItsFactoryClockNeedsNoOption) {
    UsbAspRig rig("ATmega328P");
    ASSERT_EQ(rig.Enter(FactoryChipClockKHz), Outcome::Done);
    EXPECT_EQ(rig.Firmware.SckInForce(), 9);
    EXPECT_FALSE(rig.S.Host.AtSlowestProgrammerClock);
}

TEST(UsbAspClockTest, ACrystalChipRunsFasterAtItsFasterSck) {
    // The same 4 KiB read from a chip on its factory clock and from one on a 16 MHz crystal.
    std::int64_t micros[2] = {};
    for (const int clock : {1000, 16000}) {
        UsbAspRig rig("ATmega328P");
        rig.Firmware.SetChipClockKHz(clock);
        ASSERT_EQ(rig.Enter(clock), Outcome::Done);
        EXPECT_EQ(rig.Firmware.SckInForce(), clock == 1000 ? 9 : 12);
        IspTestDriver driver(rig.Channel, rig.S.Device);
        const std::int64_t start = rig.S.Clock.NowMicroseconds();
        ASSERT_TRUE(driver.Read(Memory::Code, 0, 4096));
        micros[clock == 1000 ? 0 : 1] = rig.S.Clock.NowMicroseconds() - start;
    }
    EXPECT_LT(micros[1] * 3, micros[0]) << micros[0] << " us at 1 MHz, " << micros[1] << " us at 16 MHz";
}

TEST(UsbAspClockTest, AClonesThreeMegahertzOptionServesAFastChip) {
    UsbAspRig rig("ATmega328P");
    rig.Firmware.SetThreeMHzOption(true);
    rig.Firmware.SetChipClockKHz(20000);
    ASSERT_EQ(rig.Enter(20000), Outcome::Done);
    EXPECT_EQ(rig.Firmware.SckInForce(), 13);
    IspTestDriver driver(rig.Channel, rig.S.Device);
    EXPECT_EQ(driver.ReadSignature(), std::optional<std::uint32_t>(0x0F951E));
}

TEST(UsbAspClockTest, AChipSlowerThanTheHostSaysIsReachedAtTheSlowestOptionAndTheHostIsTold) {
    UsbAspRig rig("ATmega328P");  // its chip runs on 1 MHz
    ASSERT_EQ(rig.Enter(16000), Outcome::Done);
    EXPECT_TRUE(rig.Channel.Found().AtSlowestSck);
    EXPECT_TRUE(rig.S.Host.AtSlowestProgrammerClock);
    EXPECT_EQ(rig.Firmware.SckInForce(), UsbAspSckSlowest);
    IspTestDriver driver(rig.Channel, rig.S.Device);
    EXPECT_EQ(driver.ReadSignature(), std::optional<std::uint32_t>(0x0F951E));
    // At 500 Hz a transfer stays short: blocks go in transfers of a few bytes.
    rig.Firmware.ResetCounters();
    ASSERT_TRUE(driver.Read(Memory::Code, 0, 16));
    EXPECT_GT(rig.Firmware.Counters().Requests.at(UsbAspReadFlash), 1u);
    EXPECT_EQ(rig.Firmware.Counters().TimedOutTransfers, 0u);
}

TEST(UsbAspClockTest, AHostThatOnlyLooksAsksOnceAndNotAtTheSlowestOption) {
    UsbAspRig rig("ATmega328P");
    EXPECT_EQ(rig.Enter(16000, "usb", 1), Outcome::NoEcho);
    EXPECT_EQ(rig.Channel.Diagnosis().Trouble, LinkTrouble::ChipDoesNotAnswer);
    EXPECT_EQ(rig.Firmware.Counters().Requests.at(UsbAspEnableProgramming), 1u);
    EXPECT_EQ(rig.Firmware.SckInForce(), 12);
    EXPECT_FALSE(rig.S.Host.AtSlowestProgrammerClock);
}

TEST(UsbAspClockTest, FirmwareThatCannotSetItsClockRunsAtItsJumpersRateAndSaysSo) {
    {
        // Without the jumper the 2007 firmware runs at 375 kHz: too fast for a 1 MHz chip.
        UsbAspRig rig("ATmega328P", UsbAspRelease::Of2007);
        EXPECT_EQ(rig.Enter(FactoryChipClockKHz), Outcome::NoEcho);
        EXPECT_FALSE(rig.Channel.Found().SckSettable);
        EXPECT_FALSE(rig.Channel.Found().CapabilitiesAnswered);
        EXPECT_EQ(rig.Firmware.SckInForce(), UsbAspSck375kHz);
        EXPECT_EQ(rig.Channel.Diagnosis().Trouble, LinkTrouble::ClockNotSettable);
        EXPECT_NE(DiagnosisMessage(rig.Channel.Diagnosis())
                      .find("this USBasp cannot set its clock; set its slow-clock jumper for chips below 1.5 MHz"),
                  std::string::npos);
        EXPECT_FALSE(rig.Chip.IsOpen());
    }
    {
        UsbAspRig rig("ATmega328P", UsbAspRelease::Of2007);
        rig.Firmware.SetSlowClockJumper(true);
        ASSERT_EQ(rig.Enter(FactoryChipClockKHz), Outcome::Done);
        EXPECT_EQ(rig.Firmware.SckInForce(), UsbAspSck8kHz);
        IspTestDriver driver(rig.Channel, rig.S.Device);
        const std::vector<std::uint8_t> bytes(300, 0x5A);
        ASSERT_TRUE(driver.Write(Memory::Code, 0x100, bytes));
        EXPECT_EQ(driver.Read(Memory::Code, 0x100, 300), std::optional(bytes));
        EXPECT_EQ(rig.Firmware.Counters().TimedOutTransfers, 0u) << "timeouts allow for the jumper's 8 kHz";
    }
    {
        UsbAspRig rig("ATmega328P", UsbAspRelease::Of2007);
        rig.Firmware.SetChipClockKHz(16000);
        ASSERT_EQ(rig.Enter(16000), Outcome::Done);
        EXPECT_EQ(rig.Firmware.SckInForce(), UsbAspSck375kHz);
    }
}

TEST(UsbAspClockTest, TheJumperOverridesTheSckAskedForAndTransfersStillCompleteInTime) {
    UsbAspRig rig("ATmega328P");
    rig.Firmware.SetSlowClockJumper(true);
    rig.Firmware.SetChipClockKHz(16000);
    ASSERT_EQ(rig.Enter(16000), Outcome::Done);
    EXPECT_EQ(rig.Channel.Found().SckOption, 12);
    EXPECT_EQ(rig.Firmware.SckInForce(), UsbAspSck8kHz);
    IspTestDriver driver(rig.Channel, rig.S.Device);
    ASSERT_TRUE(driver.Read(Memory::Code, 0, 1024));
    EXPECT_EQ(rig.Firmware.Counters().TimedOutTransfers, 0u);
}

}  // namespace
