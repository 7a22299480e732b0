// Getting in step with the sketch: a board that DTR resets is waited for through its boot, one
// that it does not reset answers at once, and the tries give up by time, whatever the rate.
#include "ArduinoIspFixture.h"

namespace {

constexpr std::int64_t StartUpMicros = 540'000;  // the sketch's LEDs blink before it reads

TEST_F(ArduinoIspTest, AResetBoardIsWaitedForThroughItsBootAndNoLonger) {
    for (const std::int64_t boot : {1'500'000, 2'000'000}) {
        SCOPED_TRACE(boot);
        ArduinoBoardSetup setup;
        setup.BootMicros = boot;
        Make("ATmega328P", setup);
        const std::int64_t start = Clock.NowMicroseconds();
        ASSERT_EQ(Enter(), Outcome::Done);
        EXPECT_EQ(Board().Counters().Resets, 1u) << "opening the port reset the board";
        EXPECT_GE(Channel->LastSyncMicros(), boot + StartUpMicros);
        EXPECT_LT(Channel->LastSyncMicros(), boot + StartUpMicros + 100'000) << "tries go on through the boot";
        // Entering programming mode and reading the signature add little.
        EXPECT_LT(Clock.NowMicroseconds() - start, Channel->LastSyncMicros() + 150'000);
        const Result<std::uint32_t> signature = Driver->Signature();
        ASSERT_TRUE(signature) << "the answers to the tries that waited in the sketch's buffer are not taken for it";
        EXPECT_EQ(*signature, 0x0F951Eu);
        Channel->Leave();
    }
}

TEST_F(ArduinoIspTest, ABoardWithoutAutoResetIsInStepAtOnce) {
    ArduinoBoardSetup setup;
    setup.AutoReset = false;
    Make("ATmega328P", setup);
    ASSERT_EQ(Enter(), Outcome::Done);
    EXPECT_EQ(Board().Counters().Resets, 0u);
    EXPECT_LT(Channel->LastSyncMicros(), 100'000);
}

TEST_F(ArduinoIspTest, TheTriesGiveUpByTimeWhateverTheRate) {
    // A board that does not start within the wait (it boots for ten seconds).
    for (const int baud : {19200, 1200, 115200}) {
        SCOPED_TRACE(baud);
        ArduinoBoardSetup setup;
        setup.BootMicros = 10'000'000;
        setup.SketchBaud = baud;
        Make("ATmega328P", setup, baud);
        const std::int64_t start = Clock.NowMicroseconds();
        EXPECT_EQ(Enter(), Outcome::NoEcho);
        EXPECT_EQ(Channel->Diagnosis().Trouble, LinkTrouble::ArduinoNoAnswer);
        const std::int64_t waited = Clock.NowMicroseconds() - start;
        EXPECT_GE(waited, 5'000'000) << "the boot window and 3 s after it";
        EXPECT_LT(waited, 5'200'000);
        EXPECT_FALSE(Board().IsOpen());
    }
}

TEST_F(ArduinoIspTest, NoSketchOrAnotherBaudRateIsNoAnswer) {
    struct Case {
        const char* What;
        bool SketchLoaded;
        int SketchBaud;
        int ChannelBaud;
        Outcome Expected;
    };
    const Case cases[] = {
        {"no sketch on the board", false, 19200, 19200, Outcome::NoEcho},
        {"a sketch built for 115200", true, 115200, 19200, Outcome::NoEcho},
        {"the same, asked at its rate", true, 115200, 115200, Outcome::Done},
        {"a sketch built for 9600, asked at 115200", true, 9600, 115200, Outcome::NoEcho},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ArduinoBoardSetup setup;
        setup.SketchLoaded = c.SketchLoaded;
        setup.SketchBaud = c.SketchBaud;
        Make("ATtiny85", setup, c.ChannelBaud);
        EXPECT_EQ(Enter(), c.Expected);
        EXPECT_EQ(Channel->Diagnosis().Trouble,
                  c.Expected == Outcome::Done ? LinkTrouble::None : LinkTrouble::ArduinoNoAnswer);
        EXPECT_EQ(Board().Counters().ProgrammingModeEntries, c.Expected == Outcome::Done ? 1u : 0u);
        Channel->Leave();
    }
}

TEST_F(ArduinoIspTest, AStopEndsTheWaitForTheBoard) {
    Make("ATmega328P");
    Host.StopAfterLooks = 3;
    const std::int64_t start = Clock.NowMicroseconds();
    EXPECT_EQ(Enter(), Outcome::Stopped);
    EXPECT_LT(Clock.NowMicroseconds() - start, 500'000);
    EXPECT_FALSE(Board().IsOpen());
    EXPECT_EQ(Board().Counters().ProgrammingModeEntries, 0u);
}

TEST_F(ArduinoIspTest, TheSketchVersionIsRead) {
    Make("ATmega328P");
    EXPECT_FALSE(Channel->SketchVersion());
    ASSERT_EQ(Enter(), Outcome::Done);
    ASSERT_TRUE(Channel->SketchVersion());
    EXPECT_EQ(*Channel->SketchVersion(), (ArduinoIspVersion{2, 1, 18}));
    EXPECT_EQ(ArduinoIspVersionText(*Channel->SketchVersion()), "1.18 (hardware 2)");
}

}  // namespace
