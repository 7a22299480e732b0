// What goes wrong with an Arduino as ISP, as the channel tells it: a port that does not open (on
// the Simulator's board and on a tty through the real byte stream), a chip that does not answer
// the sketch, a board unplugged or reset during a command, and what the sketch cannot do, refused
// with nothing sent.
#include <asm/termbits.h>

#include "ArduinoIspFixture.h"
#include "serial/ByteStreamFactory.h"
#include "tests/support/FakeTty.h"

namespace {

TEST_F(ArduinoIspTest, APortThatDoesNotOpenIsToldAsForTheCable) {
    const std::pair<PortOpenFailure, Outcome> cases[] = {
        {PortOpenFailure::NoSuchPort, Outcome::PortMissing},
        {PortOpenFailure::InUse, Outcome::PortBusy},
        {PortOpenFailure::PermissionDenied, Outcome::PermissionDenied},
    };
    for (const auto& [why, outcome] : cases) {
        Make("ATmega328P");
        Board().RefuseOpen(why);
        EXPECT_EQ(Enter(), outcome);
        EXPECT_EQ(Channel->Diagnosis(), (LinkDiagnosis{LinkTrouble::PortNotOpened, why}));
        EXPECT_EQ(Board().Counters().Resets, 0u);
    }
}

// The real stream on a fake kernel: the system's own refusals reach the same diagnosis.
TEST_F(ArduinoIspTest, ATtyThatDoesNotOpenIsToldByTheSystemsReason) {
    struct Case {
        const char* What;
        void (*Arrange)(FakeTtyPort&);
        PortOpenFailure Expected;
    };
    const Case cases[] = {
        {"unplugged", [](FakeTtyPort& p) { p.Exists = false; }, PortOpenFailure::NoSuchPort},
        {"not in the group dialout", [](FakeTtyPort& p) { p.Permitted = false; }, PortOpenFailure::PermissionDenied},
        {"held by another program", [](FakeTtyPort& p) { p.ExclusiveFd = 42; }, PortOpenFailure::InUse},
        {"an adapter that cannot make 19200",
         [](FakeTtyPort& p) { p.Driver = [](std::uint32_t, std::uint32_t current) { return current; }; p.Settings.ControlFlags = B9600 | CS8 | CREAD; p.Settings.OutputRate = 9600; },
         PortOpenFailure::SettingsRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FakeTty kernel(Clock);
        c.Arrange(kernel.Port("/dev/ttyACM0"));
        Device = ShippedDevice("ATmega328P");
        ArduinoIsp channel(Device, PosixByteStreams(kernel));
        IspEntry entry = Entry();
        entry.Port = "ttyACM0";
        EXPECT_EQ(channel.Enter(Host, entry), OutcomeOf({LinkTrouble::PortNotOpened, c.Expected}));
        EXPECT_EQ(channel.Diagnosis(), (LinkDiagnosis{LinkTrouble::PortNotOpened, c.Expected}));
        EXPECT_EQ(kernel.OpenCount(), 0);
    }
}

TEST_F(ArduinoIspTest, AChipThatDoesNotAnswerTheSketchIsToldAsSuchAfterEveryAttempt) {
    struct Case {
        const char* What;
        void (*Arrange)(VirtualTarget&);
    };
    const Case cases[] = {
        {"no chip on the wires, or no power: the signature reads FF FF FF", [](VirtualTarget& t) { t.SetAbsent(true); }},
        {"MISO held low: the signature reads 00 00 00", [](VirtualTarget& t) { t.SetStuckMiso(false); }},
        {"a chip that never takes Programming Enable", [](VirtualTarget& t) { t.FailProgrammingEnables(-1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Make("ATmega328P");
        c.Arrange(Board().Target());
        EXPECT_EQ(Enter(3), Outcome::NoEcho);
        EXPECT_EQ(Channel->Diagnosis().Trouble, LinkTrouble::ArduinoChipNoAnswer);
        EXPECT_EQ(Board().Counters().ProgrammingModeEntries, 3u) << "a new reset pulse for each attempt";
        EXPECT_FALSE(Board().InProgrammingMode()) << "the sketch lets the chip go";
        EXPECT_FALSE(Channel->ResetMayBeHeld());
        EXPECT_FALSE(Board().IsOpen());
    }
}

TEST_F(ArduinoIspTest, AChipThatMissesTheFirstEnableIsEnteredAtTheNextAttempt) {
    Make("ATmega328P");
    Board().Target().SetRules(DataSheetRules(7));
    Board().Target().FailProgrammingEnables(1);
    ASSERT_EQ(Enter(), Outcome::Done);
    EXPECT_EQ(Board().Counters().ProgrammingModeEntries, 2u);
    const Result<std::uint32_t> signature = Driver->Signature();
    ASSERT_TRUE(signature);
    EXPECT_EQ(*signature, 0x0F951Eu);
}

TEST_F(ArduinoIspTest, ABoardUnpluggedDuringACommandFailsTheChannel) {
    Make("ATmega328P");
    ASSERT_EQ(Enter(), Outcome::Done);
    Board().UnplugAfterBytes(100);
    const std::vector<std::uint8_t> image = RandomBytes(1024, 3);
    EXPECT_EQ(Driver->Write(Memory::Code, image), Outcome::LineFailed);
    EXPECT_TRUE(Channel->Failed());
    EXPECT_EQ(Channel->Diagnosis().Trouble, LinkTrouble::LineFailed);
    // Nothing more is tried, and no answer is made up.
    std::vector<std::uint32_t> answers{1, 2};
    Channel->Queue({0x30, 0x00, 0x00, 0x00}, FourthByteAnswer);
    EXPECT_FALSE(Channel->TakeAnswers(answers));
    EXPECT_TRUE(answers.empty());
    std::vector<std::uint8_t> read(16);
    EXPECT_EQ(Channel->ReadBlock(Memory::Code, 0, read.data(), 16), Outcome::LineFailed);
    Channel->Leave();
    EXPECT_TRUE(Channel->ResetMayBeHeld()) << "LEAVE_PROGMODE never reached the sketch";
}

TEST_F(ArduinoIspTest, ABoardUnpluggedWhileItIsAskedForIsALineFailure) {
    Make("ATmega328P");
    Board().UnplugAfterBytes(5);
    EXPECT_EQ(Enter(), Outcome::LineFailed);
    EXPECT_EQ(Channel->Diagnosis().Trouble, LinkTrouble::LineFailed);
    EXPECT_FALSE(Channel->ResetMayBeHeld());
}

TEST_F(ArduinoIspTest, ABoardResetDuringACommandHasStoppedAnswering) {
    Make("ATmega328P");
    ASSERT_EQ(Enter(), Outcome::Done);
    Board().PressReset();
    const std::int64_t start = Clock.NowMicroseconds();
    const Result<std::uint32_t> signature = Driver->Signature();
    EXPECT_FALSE(signature);
    EXPECT_TRUE(Channel->Failed());
    EXPECT_EQ(Channel->Diagnosis().Trouble, LinkTrouble::ArduinoStoppedAnswering);
    EXPECT_EQ(OutcomeOf(Channel->Diagnosis()), Outcome::LineFailed);
    EXPECT_LT(Clock.NowMicroseconds() - start, 2'000'000) << "an answer is waited for as long as it can take, not more";
}

TEST_F(ArduinoIspTest, WhatTheSketchCannotDoIsRefusedWithNothingSent) {
    Make("AT90S1200");
    ASSERT_EQ(Enter(), Outcome::Done);
    const std::uint64_t commands = Board().Counters().Commands;
    std::vector<std::uint8_t> bytes(64, 0x55);
    EXPECT_FALSE(Channel->Traits().BlockFlash) << "its flash is written byte by byte, which the sketch's pages are not";
    EXPECT_EQ(Channel->WriteBlock(Memory::Code, 0, bytes.data(), 64, {true, true}), Outcome::NotSupported);
    EXPECT_EQ(Channel->ReadBlock(Memory::UserRow, 0, bytes.data(), 64), Outcome::NotSupported);
    EXPECT_EQ(Board().Counters().Commands, commands);
    EXPECT_FALSE(Channel->Failed());

    // An answer outside the fourth byte cannot come back through UNIVERSAL: not sent, no answer.
    Channel->Queue({0xAC, 0x53, 0x00, 0x00}, ThirdByteAnswer);
    std::vector<std::uint32_t> answers;
    EXPECT_FALSE(Channel->TakeAnswers(answers));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(Board().Counters().Commands, commands);
}

TEST_F(ArduinoIspTest, AFlashBlockBeyondTheSketchsBufferIsRefused) {
    Make("ATmega328P");
    ASSERT_EQ(Enter(), Outcome::Done);
    const std::uint64_t commands = Board().Counters().Commands;
    std::vector<std::uint8_t> bytes(384, 0x12);
    EXPECT_EQ(Channel->WriteBlock(Memory::Code, 0, bytes.data(), 384, {true, true}), Outcome::NotSupported);
    EXPECT_EQ(Channel->WriteBlock(Memory::Code, 1, bytes.data(), 128, {true, true}), Outcome::NotSupported);
    EXPECT_EQ(Board().Counters().Commands, commands);
}

// The chip access decides from the traits; a fuse form whose answer lies outside the fourth byte
// (an AT90S form written so) is not supported with this programmer, and nothing is sent.
TEST_F(ArduinoIspTest, AFuseFormAnsweredOutsideTheFourthByteIsNotSupported) {
    Make("AT90S4433");
    Device.FuseForms.Read[0] = FuseForm::Parse("0101 0000 xxxx xxxx xxoo oooo xxxx xxxx", FuseForm::Use::Read);
    ASSERT_TRUE(Device.FuseForms.Read[0]);
    ASSERT_EQ(Enter(), Outcome::Done);
    const std::uint64_t commands = Board().Counters().Commands;
    const Result<std::uint8_t> fuse = Driver->ReadFuse(0);
    EXPECT_EQ(fuse.Code(), Outcome::NotSupported);
    EXPECT_EQ(Board().Counters().Commands, commands);

    // The shipped form answers in the fourth byte and is read.
    Device = ShippedDevice("AT90S4433");
    EXPECT_TRUE(Driver->ReadFuse(0));
}

}  // namespace
