// The code of a command's outcome: what happened, in the outcome vocabulary, behind the one
// message. A failure the link caused carries the link's code (the port, the echo, the line), a
// stop wins over whatever the steps reported, and a chip that answered but differs carries the
// chip's code; the fuse and lock results carry theirs the same way.
#include <functional>
#include <string>

#include "CommandFixture.h"
#include "commands/ChipChangesText.h"
#include "commands/CommandOutcome.h"
#include "commands/FuseCommands.h"
#include "commands/OutcomeText.h"
#include "device/DeviceParams.h"
#include "isp/IspInstructions.h"
#include "line/SerialLine.h"
#include "sim/SimulatorPort.h"

namespace {

class CommandOutcomeTest : public CommandTest {
public:
    void SetUp() override
    {
        CommandTest::SetUp();
        // The Simulator's empty socket beside the chip, under the names the line router gives them.
        SerialLine.SetBackendResolver([this](const std::string& port) -> LineBackend* {
            if (port == SimulatorNoChipPortName)
                return &Sockets.EmptySocket();
            return port == SimulatorPortName ? Target.get() : nullptr;
        });
    }

    // A stop asked for once the transfer of a memory in a step has begun (ProgLbl names the
    // memory as it starts).
    void StopDuring(const std::string& step, const std::string& memory)
    {
        Host.OnProgLbl = [this, step, memory](const std::string& text) {
            if (text == Shown(memory) && !Host.ModeLabels.empty() && Host.ModeLabels.back() == Shown(step))
                Host.Session().RequestStop();
        };
    }
    // The line pulled once the transfer of a memory in a step has begun.
    void PullLineDuring(const std::string& step, const std::string& memory)
    {
        Host.OnProgLbl = [this, step, memory](const std::string& text) {
            if (text == Shown(memory) && !Host.ModeLabels.empty() && Host.ModeLabels.back() == Shown(step))
                Chip().FailLineAfter(1000);
        };
    }
    // The images hold a pattern the chip does not (it is erased).
    void ImagesDifferFromTheChip()
    {
        FillPattern(CodeBuffer, 7);
        FillPattern(DataBuffer, 8);
    }

    SimulatorPort Sockets{Clock};
};

struct CommandCase {
    const char* What;
    std::function<void(CommandOutcomeTest&)> Arrange;
    CommandOutcome (*Run)(ProgrammerHost&);
    const char* Message;
    Outcome Code;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.What; }

const CommandCase CommandCases[] = {
    {"a read", [](CommandOutcomeTest&) {}, ReadCommand, "", Outcome::Done},
    {"a program run", [](CommandOutcomeTest& t) { t.ImagesDifferFromTheChip(); }, ProgramCommand, "Program End",
     Outcome::Done},

    // The signature check fails for the link; the message stays the check's.
    {"no chip in the socket", [](CommandOutcomeTest& t) { t.Host.Port = SimulatorNoChipPortName; }, ReadCommand,
     "Signature Error", Outcome::NoEcho},
    {"a port that does not exist", [](CommandOutcomeTest& t) { t.Host.Port = "/dev/ttyNOWHERE"; }, VerifyCommand,
     "Signature Error", Outcome::PortMissing},
    {"a port another program holds", [](CommandOutcomeTest& t) { t.Chip().RefuseOpen(true); }, ProgramCommand,
     "Signature Error", Outcome::PortBusy},
    {"a chip that never echoes", [](CommandOutcomeTest& t) { t.Chip().FailProgrammingEnables(-1); }, ReadCommand,
     "Signature Error", Outcome::NoEcho},
    {"a port that does not exist, no signature check",
     [](CommandOutcomeTest& t) {
         t.Host.Port = "/dev/ttyNOWHERE";
         t.Host.Settings.Signature = false;
     },
     ProgramCommand, "ChipErase Error", Outcome::PortMissing},

    // The chip answers, and what it holds is not what was asked for.
    {"a chip of another device", [](CommandOutcomeTest& t) { t.SelectDevice("ATmega8", "ATmega328P"); },
     VerifyCommand, "Signature Error", Outcome::SignatureMismatch},
    {"a verify difference", [](CommandOutcomeTest& t) { t.ImagesDifferFromTheChip(); }, VerifyCommand,
     "Verify Error!", Outcome::VerifyMismatch},
    {"a blank check of a written chip",
     [](CommandOutcomeTest& t) {
         t.ImagesDifferFromTheChip();
         ASSERT_TRUE(ProgramCommand(t.Host).Succeeded);
     },
     BlankCheckCommand, "Blank Check Error!", Outcome::BlankCheckFailed},
    {"a blank check before the write, on a written chip",
     [](CommandOutcomeTest& t) {
         t.ImagesDifferFromTheChip();
         ASSERT_TRUE(ProgramCommand(t.Host).Succeeded);
         t.Host.Settings.ChipErase = false;
     },
     ProgramCommand, "Blank Check Error!", Outcome::BlankCheckFailed},
    {"a lower lock level on a locked chip, not erased",
     [](CommandOutcomeTest& t) {
         t.Chip().LockBits() = 0xFC;
         t.Host.Settings = ProgramSettings{};
         t.Host.Settings.ChipErase = t.Host.Settings.BankCheck = t.Host.Settings.WriteProg = false;
         t.Host.Settings.WriteData = t.Host.Settings.Verify = false;
         t.Host.Settings.Protect = true;
         t.Host.Settings.ProtectLevel = 0;
     },
     ProgramCommand, "Lock Bits Error", Outcome::WrittenNotTaken},

    // The line fails in the middle of a step.
    {"the adapter pulled during the code write",
     [](CommandOutcomeTest& t) {
         t.ImagesDifferFromTheChip();
         t.PullLineDuring("Program Device", "CodeMemory");
     },
     ProgramCommand, "Write Error!", Outcome::LineFailed},
    {"the adapter pulled during the read",
     [](CommandOutcomeTest& t) { t.PullLineDuring("Read Device", "CodeMemory"); }, ReadCommand, "Read Error",
     Outcome::LineFailed},

    // A stop wins over what the interrupted step reported.
    {"a stop during the code write",
     [](CommandOutcomeTest& t) {
         t.ImagesDifferFromTheChip();
         t.StopDuring("Program Device", "CodeMemory");
     },
     ProgramCommand, "Stopped", Outcome::Stopped},
    {"a stop during the verify",
     [](CommandOutcomeTest& t) {
         t.ImagesDifferFromTheChip();
         t.StopDuring("Verify Device", "CodeMemory");
     },
     VerifyCommand, "Stopped", Outcome::Stopped},
    {"a stop during the read", [](CommandOutcomeTest& t) { t.StopDuring("Read Device", "CodeMemory"); }, ReadCommand,
     "Stopped", Outcome::Stopped},
    {"a stop before the erase", [](CommandOutcomeTest& t) { t.Host.Session().RequestStop(); }, DeviceEraseCommand,
     "Stopped", Outcome::Stopped},
};

class CommandCodes : public CommandOutcomeTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandCodes, EachCommandCarriesWhatHappened)
{
    const CommandCase& c = GetParam();
    SelectDevice("ATtiny13");
    c.Arrange(*this);
    const CommandOutcome outcome = c.Run(Host);
    EXPECT_EQ(outcome.Message, c.Message);
    EXPECT_EQ(outcome.Code, c.Code);
    EXPECT_EQ(outcome.Succeeded, c.Code == Outcome::Done);
    EXPECT_FALSE(Chip().IsOpen());
    EXPECT_FALSE(Sockets.EmptySocket().IsOpen());
    EXPECT_FALSE(Host.InProgMode);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandCodes, testing::ValuesIn(CommandCases));

// A read stopped after it cleared the images still has them redrawn.
TEST_F(CommandOutcomeTest, AStoppedReadStillRedrawsTheImagesItCleared)
{
    SelectDevice("ATtiny13");
    StopDuring("Read Device", "CodeMemory");
    const CommandOutcome outcome = ReadCommand(Host);
    EXPECT_EQ(outcome.Code, Outcome::Stopped);
    EXPECT_TRUE(outcome.ImagesChanged);
}

// The rule itself, as the window, pelorix-cli and the fuse results take it: a step that failed
// after a stop is Stopped, one that was done stays done; a command is Stopped whatever it
// reported, since the steps after the stop did not happen.
TEST_F(CommandOutcomeTest, AStopWinsOverEveryFailureAndOverASuccess)
{
    SelectDevice("ATtiny13");
    EXPECT_EQ(StoppedWins(Host, Outcome::VerifyMismatch), Outcome::VerifyMismatch);
    EXPECT_EQ(FailedStep(Host, Outcome::WriteFailed), Outcome::WriteFailed);
    const CommandOutcome done{"Program End", true, false, Outcome::Done};
    EXPECT_EQ(Finished(Host, done).Message, "Program End");

    Host.Session().RequestStop();
    EXPECT_EQ(StoppedWins(Host, Outcome::VerifyMismatch), Outcome::Stopped);
    EXPECT_EQ(StoppedWins(Host, Outcome::Done), Outcome::Done);
    EXPECT_EQ(FailedStep(Host, Outcome::WriteFailed), Outcome::Stopped);
    const CommandOutcome stopped = Finished(Host, done);
    EXPECT_EQ(stopped.Message, "Stopped");
    EXPECT_EQ(stopped.Code, Outcome::Stopped);
    EXPECT_FALSE(stopped.Succeeded);
}

// A failed step that could not say why takes the link's reason from what the link noted.
TEST_F(CommandOutcomeTest, AFailedStepTakesTheLinksReason)
{
    SelectDevice("ATtiny13");
    Host.Port = "/dev/ttyNOWHERE";
    ASSERT_FALSE(CheckSignature(Host, DeviceParams.Signature));
    EXPECT_EQ(FailedStep(Host, Outcome::SignatureMismatch), Outcome::PortMissing);
    Host.Port = SimulatorPortName;
    Chip().FailLineAfter(150);
    ASSERT_FALSE(CheckSignature(Host, DeviceParams.Signature));
    EXPECT_EQ(FailedStep(Host, Outcome::SignatureMismatch), Outcome::LineFailed);
}

// The fuse and lock results: nothing sent for what the device lacks, the link's reason, and a
// value the chip did not take.
TEST_F(CommandOutcomeTest, FuseAndLockResultsCarryTheirCode)
{
    SelectDevice("AT90S1200");
    EXPECT_EQ(WriteOneFuse(Host, 0xE2, 0).Code, Outcome::NotSupported);
    EXPECT_EQ(ReadOneFuse(Host, 0).Code, Outcome::NotSupported);

    SelectDevice("ATmega328P");
    Chip().Fuses()[0] = 0x62;
    EXPECT_EQ(ReadOneFuse(Host, 0).Code, Outcome::Done);
    EXPECT_EQ(WriteOneFuse(Host, 0xE2, 0).Code, Outcome::Done);
    EXPECT_EQ(WriteLockLevel(Host, 1).Code, Outcome::Done);
    // Lock bits that protect the fuses, and a lower level on a locked chip: sent, not taken.
    EXPECT_EQ(WriteOneFuse(Host, 0x62, 0).Code, Outcome::WrittenNotTaken);
    EXPECT_EQ(WriteLockLevel(Host, 0).Code, Outcome::WrittenNotTaken);

    Host.Port = SimulatorNoChipPortName;
    EXPECT_EQ(ReadChipFuses(Host).Code, Outcome::NoEcho);
    EXPECT_EQ(WriteOneFuse(Host, 0xE2, 0).Code, Outcome::NoEcho);
    Host.Port = "/dev/ttyNOWHERE";
    EXPECT_EQ(ReadOneFuse(Host, 0).Code, Outcome::PortMissing);
    EXPECT_EQ(WriteLockLevel(Host, 2).Code, Outcome::PortMissing);
    Host.Session().RequestStop();
    EXPECT_EQ(WriteLockLevel(Host, 2).Code, Outcome::Stopped);
    EXPECT_EQ(ReadChipFuses(Host).Code, Outcome::Stopped);
}

}  // namespace

namespace {

// After a stop the words say what the chip holds, step by step of the Program run; a command
// that only reads has written nothing.
struct StopCase {
    const char* What;
    std::function<void(CommandOutcomeTest&)> Arrange;
    std::function<CommandOutcome(ProgrammerHost&)> Run;
    const char* Told;
};

const StopCase StopCases[] = {
    {"before the Program began", [](CommandOutcomeTest& t) { t.Host.Session().RequestStop(); }, ProgramCommand,
     "Stopped: nothing was written"},
    {"during the blank check after the erase",
     [](CommandOutcomeTest& t) { t.StopDuring("Blank Check", "CodeMemory"); }, ProgramCommand,
     "Stopped: the chip was erased"},
    {"during the code write after the erase",
     [](CommandOutcomeTest& t) { t.StopDuring("Program Device", "CodeMemory"); }, ProgramCommand,
     "Stopped: the chip was erased and is only partly programmed"},
    {"during the code write without an erase",
     [](CommandOutcomeTest& t) {
         t.Host.Settings.ChipErase = t.Host.Settings.BankCheck = false;
         t.StopDuring("Program Device", "CodeMemory");
     },
     ProgramCommand, "Stopped: the chip is only partly programmed"},
    {"during the EEPROM write", [](CommandOutcomeTest& t) { t.StopDuring("Program Device", "DataMemory"); },
     ProgramCommand, "Stopped: the chip was erased and is only partly programmed"},
    {"during the verify", [](CommandOutcomeTest& t) { t.StopDuring("Verify Device", "CodeMemory"); }, ProgramCommand,
     "Stopped: the chip is programmed but not verified"},
    {"during a read", [](CommandOutcomeTest& t) { t.StopDuring("Read Device", "CodeMemory"); }, ReadCommand,
     "Stopped: nothing was written"},
    {"during a verify", [](CommandOutcomeTest& t) { t.StopDuring("Verify Device", "CodeMemory"); }, VerifyCommand,
     "Stopped: nothing was written"},
    {"before a device erase", [](CommandOutcomeTest& t) { t.Host.Session().RequestStop(); }, DeviceEraseCommand,
     "Stopped: nothing was written"},
};

class StopWords : public CommandOutcomeTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopWords, AStopSaysWhatTheChipHolds)
{
    const StopCase& c = GetParam();
    SelectDevice("ATtiny13");
    ImagesDifferFromTheChip();
    c.Arrange(*this);
    const CommandOutcome outcome = c.Run(Host);
    ASSERT_EQ(outcome.Code, Outcome::Stopped);
    EXPECT_EQ(outcome.Message, "Stopped");
    EXPECT_EQ(OutcomeText(Host, outcome), Shown(c.Told));
}

INSTANTIATE_TEST_SUITE_P(Steps, StopWords, testing::ValuesIn(StopCases));

// A device erase cut after its instruction went out has still erased the chip.
TEST_F(CommandOutcomeTest, AStopAfterTheEraseWasSentSaysErased)
{
    SelectDevice("ATtiny13");
    CommandOutcome erased = DeviceEraseCommand(Host);
    ASSERT_TRUE(erased.Succeeded);
    Host.Session().RequestStop();
    EXPECT_EQ(OutcomeText(Host, Finished(Host, erased)), Shown("Stopped: the chip was erased"));
}

// "Program End" says whether the fuses were written, with the bytes sent after the guard (a
// typed RSTDISBL is kept unprogrammed), or that they were left alone after a No.
TEST_F(CommandOutcomeTest, ProgramEndSaysWhetherTheFusesWereWritten)
{
    SelectDevice("ATtiny13");
    Host.FuseTexts = {"6A", "FE", ""};
    Host.Typed = {true, true, false};
    Host.Answer = true;
    const CommandOutcome written = ProgramCommand(Host);
    ASSERT_TRUE(written.Succeeded);
    EXPECT_EQ(OutcomeText(Host, written), Shown("Program End") + " (T(fuses written: low=6A high=DF))");
    // The bytes told are those the chip holds.
    const ChipFusesResult fuses = ReadChipFuses(Host);
    ASSERT_TRUE(fuses.Read);
    EXPECT_EQ(fuses.Values[0], 0x6A);
    EXPECT_EQ(fuses.Values[1], 0xDF);

    Host.Answer = false;
    const CommandOutcome declined = ProgramCommand(Host);
    ASSERT_TRUE(declined.Succeeded);
    EXPECT_EQ(OutcomeText(Host, declined), Shown("Program End") + " (" + Shown("fuses left as they were") + ")");

    Host.Typed = {false, false, false};
    EXPECT_EQ(OutcomeText(Host, ProgramCommand(Host)),
              Shown("Program End") + " (" + Shown("fuses left as they were") + ")");
}

// Fuses and lock bits sent before a stop are told after what the memories hold.
TEST_F(CommandOutcomeTest, AStopTellsTheFusesAndLockBitsSentBeforeIt)
{
    ChipChanges chip;
    chip.Erased = chip.MemoryWritten = chip.Verified = true;
    chip.Fuses = {{1, 0xDE}, {2, 0xFD}};
    chip.LockBitsWritten = true;
    EXPECT_EQ(StoppedText(Host, chip),
              Shown("Stopped: the chip is programmed and verified") + " (T(fuses written: high=DE ext=FD)) (" +
                  Shown("lock bits sent") + ")");
    ChipChanges fusesOnly;
    fusesOnly.Fuses = {{0, 0xE2}};
    EXPECT_EQ(StoppedText(Host, fusesOnly),
              Shown("Stopped: the memories were left as they were") + " (T(fuses written: low=E2))");
}

}  // namespace
