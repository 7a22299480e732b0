// The commands on UPDI parts where they differ from the classic ones: fuses by the record's
// names with the guard that keeps the UPDI pin, the user row, a locked chip that Program unlocks
// only after a question, and each fault of the line said in words.
#include <gtest/gtest.h>

#include "UpdiStation.h"
#include "chip/ChipAccess.h"
#include "commands/ChipChangesText.h"
#include "commands/Commands.h"
#include "commands/FuseCommands.h"
#include "commands/FuseGuardText.h"
#include "commands/FuseText.h"
#include "commands/OutcomeText.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(UpdiFuseCommands, FusesGoByTheRecordsNamesAndPlaces)
{
    UpdiStation station("ATtiny1614");
    const ProgrammingSession& session = station.Session();
    EXPECT_EQ(FusePlaces(session), 8);
    EXPECT_EQ(ChipFuseCount(session), 8);
    std::vector<std::string> keys;
    for (int fuse = 0; fuse < FusePlaces(session); ++fuse) keys.push_back(FuseKey(session, fuse));
    EXPECT_EQ(keys, (std::vector<std::string>{"wdtcfg", "bodcfg", "osccfg", "tcd0cfg", "syscfg0", "syscfg1", "append",
                                              "bootend"}));
    EXPECT_EQ(FuseDisplayName(station, 4), "SYSCFG0");
    EXPECT_EQ(FuseBoxRefusalOf(session, 1), std::string(FuseTextRefusal));
    // A fuse is compared whole: no bit of it is "not known".
    EXPECT_EQ(ComparedFuseBits(session, 4), 0xFF);
    EXPECT_EQ(FusesSentText(session, {{2, 0x01}, {4, 0xF6}}), "osccfg=01 syscfg0=F6");
}

// The guard is the record's: SYSCFG0's RSTPINCFG stays at UPDI on a tinyAVR, whatever is typed,
// and the question before Program says why; the chip stays reachable.
TEST(UpdiFuseCommands, ProgramWritesTypedFusesByNameAndKeepsTheUpdiPin)
{
    UpdiStation station("ATtiny1614");
    station.Settings.WriteProg = station.Settings.WriteData = false;
    station.Settings.ChipErase = station.Settings.BankCheck = station.Settings.Verify = false;
    const int syscfg0 = *station.Record.FindFuse("syscfg0");
    const int osccfg = *station.Record.FindFuse("OSCCFG");
    station.FuseTexts[static_cast<std::size_t>(syscfg0)] = "F2";  // RSTPINCFG set to GPIO
    station.FuseTexts[static_cast<std::size_t>(osccfg)] = "01";

    station.Answer = false;
    CommandOutcome outcome = ProgramCommand(station);
    ASSERT_EQ(station.Questions.size(), 1u);
    const std::string& question = station.Questions[0];
    EXPECT_TRUE(Contains(question, "OSCCFG: 01")) << question;
    EXPECT_TRUE(Contains(question, "SYSCFG0: F6 (typed F2)")) << question;
    // One reason, though the setting spans two bits.
    const std::string note = "RSTPINCFG in SYSCFG0 kept at UPDI: set otherwise, the pin is no longer the UPDI pin, "
                             "and only a 12 V pulse would let a programmer reach the chip again.";
    EXPECT_EQ(SelectedFuseGuardNotes(station, 0xF2, syscfg0), std::vector<std::string>{note});
    EXPECT_TRUE(Contains(question, "\n  " + note)) << question;
    EXPECT_EQ(station.Chip().Fuses()[5], 0xF6) << "No was answered: nothing written";

    station.Answer = true;
    outcome = ProgramCommand(station);
    ASSERT_TRUE(outcome.Succeeded) << OutcomeText(station, outcome, {});
    EXPECT_EQ(OutcomeMessage(station, outcome, {}), "Program End (fuses written: osccfg=01 syscfg0=F6)");
    EXPECT_EQ(station.Chip().Fuses()[2], 0x01);
    EXPECT_EQ(station.Chip().Fuses()[5], 0xF6);
    EXPECT_EQ(WriteOneFuse(station, 0xF3, syscfg0).Sent, 0xF7);
    EXPECT_EQ(station.Chip().Fuses()[5], 0xF7);
    EXPECT_FALSE(station.Chip().UpdiPinLost());
    EXPECT_TRUE(ReadChipFuses(station).Read) << "the chip still answers";

    // A typed box that holds no number refuses the run, naming no classic box.
    station.FuseTexts[static_cast<std::size_t>(osccfg)] = "zz";
    EXPECT_EQ(ProgramCommand(station).Message, FuseTextRefusal);
}

TEST(UpdiFuseCommands, ADedicatedUpdiPinKeepsEveryBitAsTyped)
{
    UpdiStation station("AVR128DA28");
    const int syscfg0 = *station.Record.FindFuse("SYSCFG0");
    EXPECT_TRUE(SelectedFuseGuardNotes(station, 0x00, syscfg0).empty());
    const FuseWriteResult written = WriteOneFuse(station, 0xC8, syscfg0);
    EXPECT_EQ(written.Outcome, FuseWriteOutcome::Written);
    EXPECT_EQ(written.Sent, 0xC8);
}

// The user row, where the host gives an image of it: Program writes and verifies it, Verify
// compares it, Read fills it; the chip erase leaves it.
TEST(UpdiUserRow, ProgramVerifyAndReadTakeTheHostsImage)
{
    for (const char* device : {"ATtiny1614", "ATmega4809", "AVR128DA28"}) {
        SCOPED_TRACE(device);
        UpdiStation station(device);
        const std::uint32_t size = station.Record.Find(Memory::UserRow)->Size;
        station.UserRow = UpdiPattern(size, size - 3, 11);
        ASSERT_TRUE(ProgramCommand(station).Succeeded);
        EXPECT_EQ(station.Chip().UserRow(), *station.UserRow);
        EXPECT_TRUE(VerifyCommand(station).Succeeded);
        station.Chip().UserRow()[1] ^= 0x40;
        EXPECT_EQ(VerifyCommand(station).Code, Outcome::VerifyMismatch);
        ASSERT_TRUE(DeviceEraseCommand(station).Succeeded);
        const std::vector<std::uint8_t> kept = station.Chip().UserRow();
        std::fill(station.UserRow->begin(), station.UserRow->end(), 0x00);
        ASSERT_TRUE(ReadCommand(station).Succeeded);
        EXPECT_EQ(*station.UserRow, kept);
    }
}

// Each stay on a UPDI part starts the link anew (two breaks, SYNCH, SIB, key, reset): a
// command's steps share one, and the chip is let go at its end.
TEST(UpdiCommandStay, ACommandsStepsShareOneStay)
{
    UpdiStation station("ATtiny1614");
    station.Code = UpdiPattern(station.Code.size(), 4000, 2);
    ASSERT_TRUE(ProgramCommand(station).Succeeded);
    EXPECT_EQ(station.Chip().Counters().Opens, 1u);
    EXPECT_EQ(station.Chip().Counters().Breaks, 2u);
    ASSERT_TRUE(VerifyCommand(station).Succeeded);
    ASSERT_TRUE(ReadCommand(station).Succeeded);
    EXPECT_EQ(station.Chip().Counters().Opens, 3u);
    EXPECT_FALSE(station.Chip().IsOpen());
    EXPECT_FALSE(station.Chip().InNvmProgramming());
    EXPECT_FALSE(station.InProgMode);

    // A stop in the middle ends the stay as well.
    std::fill(station.Code.begin(), station.Code.end(), 0x5A);
    station.ProgLabels.clear();
    station.OnProgLbl = [&station](const std::string& label) {
        if (label == "CodeMemory") station.Session().RequestStop();
    };
    EXPECT_EQ(ProgramCommand(station).Code, Outcome::Stopped);
    EXPECT_FALSE(station.Chip().IsOpen());
    EXPECT_FALSE(station.InProgMode);
    station.Session().ClearStopRequest();
}

// A locked chip answers only the erase; Program, which erases anyway, unlocks it only after a
// question that says what it takes, No by default.
TEST(UpdiLockedChip, ProgramUnlocksItOnlyAfterYes)
{
    for (const char* device : {"ATtiny1614", "AVR128DA28"}) {
        SCOPED_TRACE(device);
        UpdiStation station(device);
        const std::uint32_t flash = station.Record.Find(Memory::Code)->Size;
        station.Code = UpdiPattern(flash, 300, 5);
        station.Chip().Flash()[0] = 0x12;
        station.Chip().LockNow();

        CommandOutcome outcome = ProgramCommand(station);
        ASSERT_EQ(station.Questions.size(), 1u);
        EXPECT_EQ(station.Questions[0], "the chip is locked: only a chip erase reaches it, and that erases flash and "
                                        "EEPROM (the user row too unless EESAVE)\nErase the chip to unlock it, and "
                                        "program it?");
        EXPECT_EQ(outcome.Code, Outcome::ChipLocked);
        EXPECT_TRUE(outcome.Chip.NothingWritten());
        EXPECT_TRUE(station.Chip().Locked());
        EXPECT_EQ(station.Chip().Flash()[0], 0x12);

        // Without the erase step nothing is asked: the chip stays locked.
        station.Settings.ChipErase = false;
        station.ForgetLastCommand();
        EXPECT_EQ(ProgramCommand(station).Code, Outcome::ChipLocked);
        EXPECT_EQ(station.Questions.size(), 1u);

        station.Settings.ChipErase = true;
        station.Answer = true;
        station.ForgetLastCommand();
        outcome = ProgramCommand(station);
        ASSERT_TRUE(outcome.Succeeded) << OutcomeText(station, outcome, {});
        EXPECT_FALSE(station.Chip().Locked());
        EXPECT_EQ(station.Chip().Flash(), station.Code);
        EXPECT_EQ(station.Chip().Counters().ChipErases, 1u) << "the unlocking erase is the run's erase";
    }
}

// A locked chip's read gives no byte: the images keep what they held, or are cleared and the
// read fails, whichever the signature check decides; never a stand-in for the chip's bytes.
TEST(UpdiLockedChip, AReadGivesNoByte)
{
    UpdiStation station("ATmega4809");
    station.Chip().Flash()[0] = 0x34;
    station.Chip().LockNow();
    std::fill(station.Code.begin(), station.Code.end(), 0x55);
    CommandOutcome read = ReadCommand(station);
    EXPECT_EQ(read.Code, Outcome::ChipLocked);
    EXPECT_EQ(station.Code[0], 0x55);

    station.Settings.SigCheckOnRead = false;
    station.ForgetLastCommand();
    read = ReadCommand(station);
    EXPECT_EQ(read.Message, "Read Error");
    EXPECT_EQ(read.Code, Outcome::ChipLocked);
    EXPECT_TRUE(Contains(OutcomeText(station, read, {}), "the chip is locked"));
}

struct Fault {
    const char* Name;
    void (*Arrange)(UpdiStation&);
    Outcome Code;
    const char* Words;  // the start of the diagnosis, told after the command's message
    int Baud = 115200;
};

const Fault Faults[] = {
    {"TX and RX not joined", [](UpdiStation& s) { s.Chip().SetTxRxJoined(false); }, Outcome::NoEcho,
     "Nothing came back from the serial adapter, not even the echo"},
    {"a wrong echo", [](UpdiStation& s) { s.Chip().SetEchoCorrupted(true); }, Outcome::NoEcho,
     "The serial adapter's echo differed from what was sent"},
    {"an echo but no answer", [](UpdiStation& s) { s.Chip().SetAbsent(true); }, Outcome::NoEcho,
     "The adapter echoed what was sent, but the chip never answered"},
    {"another chip", [](UpdiStation& s) { s.PutInSocket("AVR128DA28"); }, Outcome::SignatureMismatch,
     "The chip's System Information Block names another family"},
    {"an NVM controller that stays busy", [](UpdiStation& s) { s.Chip().SetNvmSlowdown(1000000); },
     Outcome::ChipBusyTooLong, "The chip's NVM controller was still busy"},
    {"an NVM operation that fails", [](UpdiStation& s) { s.Chip().FailNextNvmOperation(); }, Outcome::NvmFailed,
     "The chip's NVM controller reported an error"},
    {"the adapter unplugged", [](UpdiStation& s) { s.Chip().FailAfter(400); }, Outcome::LineFailed,
     "The line itself failed: the adapter was unplugged."},
    {"a faster rate than the chip's UPDI clock takes", [](UpdiStation& s) { s.Chip().SetClockRaiseIgnored(true); },
     Outcome::NoEcho, "The chip answered at the starting baud rate but not at the one chosen", 460800},
};

TEST(UpdiFaults, EachIsSaidInWordsAfterTheCommand)
{
    for (const Fault& fault : Faults) {
        SCOPED_TRACE(fault.Name);
        UpdiStation station("ATtiny1614", fault.Baud);
        station.Code = UpdiPattern(station.Code.size(), 2000, 1);
        fault.Arrange(station);
        const CommandOutcome outcome = ProgramCommand(station);
        EXPECT_FALSE(outcome.Succeeded);
        EXPECT_EQ(outcome.Code, fault.Code);
        const std::string words = OutcomeText(station, outcome, {});
        EXPECT_TRUE(Contains(words, "\n" + std::string(fault.Words))) << words;
        EXPECT_FALSE(station.Chip().IsOpen());
        EXPECT_FALSE(station.InProgMode);
    }
}

}  // namespace
